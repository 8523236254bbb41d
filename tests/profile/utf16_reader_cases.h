// What the system's profile functions read in UTF-16 profiles: the reference
// for the reader. Each case is a file's text; `system` holds the entries of
// its BOXES section as GetPrivateProfileStringW returns them (the section's
// key list, each key's value), the same for UTF-16LE and UTF-16BE and for
// CR LF, LF and CR line ends. The probe utf16_reader_probe.cpp writes each
// case in each variant, asks the system, and says where it answers
// otherwise; these answers are what it showed under Wine (see that file
// for how to run it again). Where the reader departs from the system on
// purpose, `departure` says why and `reader` holds what it reads instead.
#ifndef VEXTOR_TESTS_PROFILE_UTF16_READER_CASES_H
#define VEXTOR_TESTS_PROFILE_UTF16_READER_CASES_H

#include <optional>
#include <string>
#include <vector>

namespace vx::test {

struct ReadEntry {
  std::u16string key;
  std::u16string value;
};
using ReadEntries = std::vector<ReadEntry>;

struct Utf16ReaderCase {
  const char* what;
  std::u16string text;  // after the byte order mark; '\n' for each line end
  bool mark;            // whether the file begins with a byte order mark
  std::optional<ReadEntries> system;  // no value: no BOXES section
  const char* departure = nullptr;
  std::optional<ReadEntries> reader = {};
};

inline const std::vector<Utf16ReaderCase>& Utf16ReaderCases() {
  using namespace std::string_literals;
  static const std::vector<Utf16ReaderCase> cases = {
      {"a damage profile with names outside the code page",
       u"; Панцирь\n[BOXES]\nBox1=Жhull,1,2,3,4,5,6\n"
       u"Box2 = tourelle é,0.5,1,1.5,2,2.5,3 \n[Other]\nBox1=Ж,1\n",
       true,
       ReadEntries{{u"Box1", u"Жhull,1,2,3,4,5,6"},
                   {u"Box2", u"tourelle é,0.5,1,1.5,2,2.5,3"}}},
      {"keys and values outside the code page, surrogates paired or alone",
       u"[BOXES]\nЖk=v\nB1=\U0001F600,1\nB2=āâＡ\nB3=a\xD800z\nB4=\xDC00\n炮塔=\xD83D\n",
       true,
       ReadEntries{{u"Жk", u"v"},
                   {u"B1", u"\U0001F600,1"},
                   {u"B2", u"āâＡ"},
                   {u"B3", u"a\xD800z"},
                   {u"B4", u"\xDC00"},
                   {u"炮塔", u"\xD83D"}}},
      {"characters with a byte that is a line end, blank, quote, comma, "
       "bracket or equals sign",
       u"[BOXES]\nРн=ЊЬ,Ѝћ\nТ=\"Т\"\n", true,
       ReadEntries{{u"Рн", u"ЊЬ,Ѝћ"}, {u"Т", u"Т"}}},
      {"blanks and quotes",
       u"[BOXES]\n  K1 \t= \t v1 \t\nK2=\"  q \"\nK3='x'\nK4=\"x'\nK5=\"\n"
       u"K6=1 ;c\nK7==a\nK8=\v\fx\f\v\nK9=a\u00A0\nK10=\u3000b\u3000\n"
       u"K11=\"\u00A0\"\n",
       true,
       ReadEntries{{u"K1", u"v1"},
                   {u"K2", u"  q "},
                   {u"K3", u"x"},
                   {u"K4", u"\"x'"},
                   {u"K5", u"\""},
                   {u"K6", u"1 ;c"},
                   {u"K7", u"=a"},
                   {u"K8", u"x"},
                   {u"K9", u"a\u00A0"},
                   {u"K10", u"\u3000b\u3000"},
                   {u"K11", u"\u00A0"}}},
      {"line and paragraph separators and NEL end no line",
       u"[BOXES]\nK1=l\u2028m\nK2=n\x85\nK3=p\u2029q\n",
       true,
       ReadEntries{{u"K1", u"l\u2028m"}, {u"K2", u"n\x85"}, {u"K3", u"p\u2029q"}}},
      {"comments, and lines outside the section or without an equals sign",
       u"X=0\n; B=c\n[BOXES] tail\nK1=v1\nNoEquals\n\v\f\n#K2=z\n;K3=y\n"
       u"[boxes]\nK4=late\n[Next]\nK5=n",
       true,
       ReadEntries{{u"K1", u"v1"}, {u"#K2", u"z"}}},
      {"a byte order mark alone", u"", true, std::nullopt},
      {"a second byte order mark is a character of the first line",
       u"\xFEFF[BOXES]\nB=1\n", true, std::nullopt},
      {"the UTF-8 byte order mark as characters is no mark",
       u"\xEF\xBB\xBF[BOXES]\nB=1\n", true, std::nullopt},
      {"section names match in ASCII letter case only",
       u"[BOXEſ]\nB=1\n[ＢOXES]\nC=2\n[boxes]\nD=3\n", true,
       ReadEntries{{u"D", u"3"}}},
      {"without a byte order mark the file is read as bytes",
       u"[BOXES]\nB=1\n", false, std::nullopt},
      {"Ctrl-Z at either end of a value",
       u"[BOXES]\nK1=c\x1A\nK2=\x1A" u"d\n", true,
       ReadEntries{{u"K1", u"c"}, {u"K2", u"d"}},
       "The line syntax is one for every profile, and its blanks are the "
       "space, tab, vertical tab and form feed; the system also takes Ctrl-Z "
       "for a blank, in byte files too.",
       ReadEntries{{u"K1", u"c\x1A"}, {u"K2", u"\x1A" u"d"}}},
      {"a NUL within a value",
       u"[BOXES]\nK1=a\0b\nK2=c\n"s, true,
       ReadEntries{{u"K1", u"a"}, {u"K2", u"c"}},
       "The system's texts end at a NUL; the reader keeps every character "
       "of a line, in byte files too.",
       ReadEntries{{u"K1", u"a\0b"s}, {u"K2", u"c"}}},
      {"an empty key",
       u"[BOXES]\nK1=a\n=b\nK2=c\n", true,
       ReadEntries{{u"K1", u"a"}},
       "An empty key names nothing: the reader reads on after it, in byte "
       "files too, while the system's list of keys ends at the empty name.",
       ReadEntries{{u"K1", u"a"}, {u"K2", u"c"}}},
  };
  return cases;
}

}  // namespace vx::test

#endif  // VEXTOR_TESTS_PROFILE_UTF16_READER_CASES_H

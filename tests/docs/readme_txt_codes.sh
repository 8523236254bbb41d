#!/bin/sh
# Checks that README.txt, the guide for Windows users, explains every error
# code that the manual page and README.md explain, and no code they do not
# (so that a code dropped from them is dropped from it too):
#   readme_txt_codes.sh README.txt.in vextor.1.in README.md
# Each code is taken as the error line shows it (hexadecimal). README.txt's
# table is its first block of lines with two or more rows that begin
# "    ERROR:"; the manual page's codes are the tags of its DIAGNOSTICS list;
# README.md's are the ERROR: texts of the table under "### Error codes".
set -eu
readme_txt=$1
manual=$2
readme_md=$3

# One code a line, sorted, without repeats.
codes_of_readme_txt() {
  awk '
    /^    ERROR:[0-9a-f]+ / { rows++; sub(/^    ERROR:/, ""); sub(/ .*/, ""); block = block $0 "\n"; next }
    /^$/ { if (rows >= 2) { printf "%s", block; exit } rows = 0; block = ""; next }
    { if (rows == 0) block = "" }
    END { if (rows >= 2) printf "%s", block }
  ' "$1" | sort -u
}

codes_of_manual() {
  awk '
    /^\.SH / { in_list = ($0 ~ /^\.SH DIAGNOSTICS/); next }
    in_list && tag { sub(/^\.BR? /, ""); gsub(/[",]/, " "); n = split($0, word, " ")
                     for (i = 1; i <= n; i++) if (word[i] ~ /^[0-9a-f]+$/) print word[i] }
    { tag = in_list && ($0 == ".TP") }
  ' "$1" | sort -u
}

codes_of_readme_md() {
  awk '
    /^#/ { in_table = ($0 ~ /^### Error codes/); next }
    in_table && /^\|/ { line = $0
      while (match(line, /`ERROR:[0-9a-f]+`/)) {
        print substr(line, RSTART + 7, RLENGTH - 8); line = substr(line, RSTART + RLENGTH) } }
  ' "$1" | sort -u
}

explained=$(codes_of_readme_txt "$readme_txt")
[ -n "$explained" ] || { echo "no code table found in $readme_txt"; exit 1; }
status=0
for source in manual readme_md; do
  case $source in
    manual) file=$manual; listed=$(codes_of_manual "$manual") ;;
    readme_md) file=$readme_md; listed=$(codes_of_readme_md "$readme_md") ;;
  esac
  [ -n "$listed" ] || { echo "no error codes found in $file"; status=1; continue; }
  for code in $listed; do
    if ! printf '%s\n' "$explained" | grep -qx "$code"; then
      echo "$readme_txt does not explain ERROR:$code, which $file lists"
      status=1
    fi
  done
done
for code in $explained; do
  if ! codes_of_readme_md "$readme_md" | grep -qx "$code"; then
    echo "$readme_txt explains ERROR:$code, which $readme_md does not list"
    status=1
  fi
done
[ "$status" -ne 0 ] || echo "README.txt explains every error code:" $explained
exit "$status"

#!/usr/bin/env bash
# Builds the seed corpus of the fuzz targets with the project's own tools:
#   fuzz/make-corpus.sh OUT-FOLDER BIN-FOLDER
# OUT/paper: paper streams (every question kind, attached files); OUT/compoundfile: paper
# sets and an answer-sheet backup; OUT/net: datagrams, student records and frames;
# OUT/ticketfile: a ticket file. Nothing is checked in; the tests call this first.
set -euo pipefail
out=${1:?out folder}; bin=${2:?bin folder}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export EXAM_ROOT="$work/root" XDG_CONFIG_HOME="$work/config"
mkdir -p "$EXAM_ROOT" "$XDG_CONFIG_HOME" "$out"/{paper,compoundfile,net,ticketfile}

cat > "$work/paper.json" <<'JSON'
{
  "Header": {"Title": "期中", "ExamTime": 45, "TypingOwnClock": 1, "Author": "王老师"},
  "Questions": [
    {"Kind": 1, "Points": 2, "Subject": "计算机的核心部件是：", "Option1": "CPU", "Option2": "键盘",
     "Option3": "鼠标", "Option4": "显示器", "Result": "A"},
    {"Kind": 2, "Points": 4, "Subject": "1KB=#1.8#B，1MB=#2.8#KB", "Result": "\u00001.1024\u00002.1024;1 024"},
    {"Kind": 4, "Points": 30, "Mother": "信息技术 abc", "LimitByTime": 1, "LimitSecs": 60,
     "LimitChars": 12, "Deduct": 0.5},
    {"Kind": 3, "Points": 10, "Subject": "改名", "OpType": 8, "SrcName": "作业\\草稿.txt",
     "DestName": "作业\\终稿.txt", "Result": "文件已改名"}
  ]
}
JSON
mkdir -p "$work/folder/作业/空"
printf 'draft\n' > "$work/folder/作业/草稿.txt"
printf 'x' > "$work/folder/a.bin"
"$bin/examtool" paper build "$work/paper.json" "$out/paper/full.paper" --folder "$work/folder" >/dev/null
printf '{"Questions": [{"Kind": 1}]}' > "$work/small.json"
"$bin/examtool" paper build "$work/small.json" "$out/paper/small.paper" >/dev/null

"$bin/examtool" paperset new "$out/compoundfile/empty.TX" >/dev/null
"$bin/examtool" paperset new "$work/set.TX" >/dev/null
"$bin/examtool" paperset add "$work/set.TX" 初一 期中 "$out/paper/small.paper" >/dev/null
"$bin/examtool" paperset add "$work/set.TX" 初二 期末 "$out/paper/small.paper" >/dev/null
cp "$work/set.TX" "$out/compoundfile/set.TX"

# Frames: 12-byte header (body length, sequence, code, little-endian) and the body.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
record() { head -c 124 /dev/zero | tr '\0' 'a'; }
{ le32 124; le32 1; le32 11; record; } > "$out/net/login.frame"
{ le32 0; le32 2; le32 51; le32 4; le32 3; le32 53; le32 0; } > "$out/net/requests.frame"
head -c 92 /dev/zero > "$out/net/datagram"
record > "$out/net/record"

line() { printf '%20s%20s%20s%20s%20s%20s\r\n' "$@"; }
{ printf 'school grade class seat name ticket\r\n\r\n'
  line S1 G1 C1 1 N1 0001; line S1 G1 C1 2 N2 0002; } > "$out/ticketfile/tickets.txt"

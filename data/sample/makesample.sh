#!/usr/bin/env bash
# The sample paper set shipped with the system: makesample.sh EXAMTOOL OUT.TX
# One grade (初一) with one paper (期中测试) of every kind of question, its operation
# question with a picture and a student folder, built with the system's own examtool.
set -euo pipefail
examtool=${1:?examtool}; out=${2:?output paper set}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" EXAM_ROOT="$work/root"
mkdir -p "$work/folder/资料/空文件夹" "$work/folder/作业"
printf '第一章 计算机基础\r\n' > "$work/folder/资料/课文.txt"
printf 'draft\r\n' > "$work/folder/作业/草稿.txt"
cp "$here/paper.json" "$work/paper.json"
# A 4x2 red picture for the operation question (24-bit BMP).
printf 'BM\x4e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x04\x00\x00\x00\x02\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x18\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/picture.bmp"
for _ in 1 2 3 4 5 6 7 8; do printf '\x00\x00\xff' >> "$work/picture.bmp"; done
"$examtool" paper build "$work/paper.json" "$work/sample.paper" --folder "$work/folder" >/dev/null
rm -f "$out.part"
"$examtool" paperset new "$out.part" >/dev/null
"$examtool" paperset add "$out.part" 初一 期中测试 "$work/sample.paper" >/dev/null
mv -f "$out.part" "$out"

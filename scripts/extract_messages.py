#!/usr/bin/env python3
"""Collects the numbered message texts quoted in the design documents into the
message table file (data/messages.txt).

Development tool: the committed data file is what the build uses. Usage:
    extract_messages.py OUTPUT DOCUMENT...
A text is taken with the id written just before it ("5334 "FI ..."", "| 1005 | "FE ..." |",
"message 5216 ("FE ..."") or, in a table row holding one text, the id in the row's first
cell. Texts that stand without an id next to them are listed in MANUAL. Conflicts (one
id, two texts) and ids outside the table's known runs are reported and stop the script.
"""
import re
import sys

PREFIX = r'(?:FE|FW|FI|TE|TI)'
QUOTE = re.compile(r'"(' + PREFIX + r' [^"]*)"')
ID_BEFORE = re.compile(r'(\d{1,4})\s*(\|\s*|:\s*|=\s*|,\s*|\(\s*)?$')
ROW_ID = re.compile(r'\s*\|\s*(\d{1,4})\s*\|')

# Quoted without an id beside them; the ids come from the sentence around the quote.
MANUAL = {
    3501: "FI 是    ",
    3502: "FI 否    ",
    6666: "TE Vosk 的代码中有未记录在案的错误",
    # "the texts of messages 3592 to 3598" followed by seven texts in order
    3592: "FI 一", 3593: "FI -二", 3594: "FI -三", 3595: "FI -四", 3596: "FI -五",
    3597: "FI -六", 3598: "FI -日             |\\n",
    # "messages 3504 to 3515, shown as" the twelve month names
    **{3504 + i: "FI " + m for i, m in enumerate(
        ["一月", "二月", "三月", "四月", "五月", "六月", "七月", "八月", "九月", "十月", "十一月", "十二月"])},
    # "The texts of messages 2270 to 2277"
    **{2270 + i: "FI " + t for i, t in enumerate(
        ["基础 PLC (0)", "I/O 扩展 (1)", "未定义 (2)", "未定义 (3)", "未定义 (4)",
         "同级 PLC 2 (5)", "同级 PLC 3 (6)", "同级 PLC 4 (7)"])},
    # Shown by the configuration window with its own buttons and icon; quoted after the description.
    2410: "FI 正在关闭配置编辑器。配置数据已发生了改变，您是否希望接受这些更改？按“是”以接受更改，或按“否”以放弃更改。按“取消”返回配置编辑器而不进行任何操作。",
    2411: "FI 您要求放弃对配置数据所做的全部修改并退出配置编辑器。是否确实希望放弃所有更改？按“是”放弃，按“取消”返回配置编辑器而不进行任何操作。",
    2414: "FI 操作确认。按“确定”以接受更改并退出配置编辑器，按“取消”以返回配置编辑器而不进行任何操作。",
    # "messages 5086, 5087, 5311, 5340 and 5339, taken at construction" and their texts in order
    5086: "FI <错误>", 5087: "FI <执行警告>", 5311: "FI <可逆性警告>", 5340: "FI 梯级", 5339: "FI 行",
    # A technical message: it always shows as message 5 with its id, so only its prefix counts.
    2259: "TE ",
}

# Some places quote a message as it shows, without its two-letter prefix. Those texts are
# taken when "message N" stands before them, or N stands before a Chinese text; the prefix
# is "FI" (labels, progress and questions) unless listed here as an error.
BARE_ERRORS = {1530, 1531, 2102, 2104, 2110, 2113, 2114, 2261, 2352, 2353, 2505, 2506,
               2517, 2518, 2519, 3752, 5338}
ANY_QUOTE = re.compile(r'"([^"]*)"')
# "message N (", "message N: ", "message N, ", "message N with the symbol: ", "message N is appended: "
BARE_MESSAGE = re.compile(r'[Mm]essage (\d{1,4})(?:\s+(?!\()(?:[^;."]|"[^"]{0,6}"){0,120}?[:,]|\s*[(:,])?\s*$')
BARE_ID = re.compile(r'(?<![\d#x.%])(\d{1,4})\s*[(:|]?\s*$')
CJK = re.compile(r'[\u4e00-\u9fff]')

# Two documents quote these ids with different texts; the text where the message is logged holds.
PREFERRED = {
    5215: "FE XOR 触点不能连接到电源上。",
}

# The ids the table holds, as runs.
RUNS = """1-6 996-999 1001-1018 1200-1201 1250-1252 1500-1501 1503-1531 1750-1758 1760 1763
1766-1774 1776-1781 1783-1784 2000-2024 2100-2114 2250-2277 2300-2303 2350-2372 2400-2407
2409-2411 2413-2419 2500-2519 2600-2601 2750-2766 2800-2805 3000-3027 3250-3260 3300-3339
3341-3348 3500-3536 3538-3633 3750-3770 4096-4097 5000-5198 5200-5221 5250-5286 5300-5345
5400-5417 5500-5501 6000-6014 6666 7000-7011 7013-7142 7170 8000-8039"""


def known_ids():
    ids = set()
    for run in RUNS.split():
        lo, _, hi = run.partition('-')
        ids.update(range(int(lo), int(hi or lo) + 1))
    return ids


def collect(paths):
    found = {}      # id -> {text: [places]}
    loose = []
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                quotes = QUOTE.findall(line)
                for m in QUOTE.finditer(line):
                    text = m.group(1)
                    before = ID_BEFORE.search(line[:m.start()])
                    row = ROW_ID.match(line)
                    # In a table row the id is the cell just before the text when that cell is
                    # a number, else the row's first cell; a number ending a description is not one.
                    cells = line[:m.start()].split('|')
                    previous = cells[-2].strip() if len(cells) >= 3 and not cells[-1].strip() else None
                    if previous is not None and re.fullmatch(r'\d{1,4}', previous):
                        mid = int(previous)
                    elif previous is not None and row and len(quotes) == 1:
                        mid = int(row.group(1))
                    elif before and not (before.group(2) or '').startswith('|'):
                        mid = int(before.group(1))
                    else:
                        loose.append((path, number, text))
                        continue
                    found.setdefault(mid, {}).setdefault(text, []).append(f'{path}:{number}')
    bare = collect_bare(paths, found)
    for mid, text in MANUAL.items():
        found[mid] = {text: ['manual']}
    for mid, texts in bare.items():
        if mid not in found:
            found[mid] = texts
    return found, loose


def collect_bare(paths, found):
    known = known_ids()
    bare = {}
    for path in paths:
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                for m in ANY_QUOTE.finditer(line):
                    text = m.group(1)
                    if re.match(PREFIX + ' ', text):
                        continue
                    head = line[:m.start()]
                    hit = BARE_MESSAGE.search(head)
                    if not hit and CJK.search(text):
                        hit = BARE_ID.search(head)
                    if not hit or int(hit.group(1)) not in known:
                        continue
                    mid = int(hit.group(1))
                    full = ('FE ' if mid in BARE_ERRORS else 'FI ') + text
                    bare.setdefault(mid, {}).setdefault(full, []).append(f'{path}:{number}')
    return bare


def escape(text):
    # The documents write a line feed as \n; the file keeps that form and doubles other backslashes.
    out = []
    i = 0
    while i < len(text):
        if text[i] == '\\' and i + 1 < len(text) and text[i + 1] == 'n':
            out.append('\\n')
            i += 2
        elif text[i] == '\\':
            out.append('\\\\')
            i += 1
        else:
            out.append(text[i])
            i += 1
    return ''.join(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    found, loose = collect(sys.argv[2:])
    known = known_ids()
    bad = False
    for mid, text in PREFERRED.items():
        if text in found.get(mid, {}):
            found[mid] = {text: found[mid][text]}
    for mid, texts in found.items():
        # Trailing blanks do not show (the lookup removes them): keep the first form.
        if len(texts) > 1 and len({t.rstrip() for t in texts}) == 1:
            first = next(iter(texts))
            found[mid] = {first: texts[first]}
    for mid, texts in sorted(found.items()):
        if len(texts) > 1:
            bad = True
            print(f'id {mid} has {len(texts)} texts:', file=sys.stderr)
            for t, places in texts.items():
                print(f'    {t!r} at {", ".join(places)}', file=sys.stderr)
        if mid not in known:
            bad = True
            print(f'id {mid} is not an id of the table: {list(texts)[0]!r}', file=sys.stderr)
    quoted = {t for texts in found.values() for t in texts}
    for path, number, text in loose:
        if text not in quoted:
            print(f'{path}:{number}: text without id: {text!r}', file=sys.stderr)
    if bad:
        sys.exit(1)
    with open(sys.argv[1], 'w', encoding='utf-8', newline='\n') as out:
        out.write('# The message table: id, a tab, the text (UTF-8; \\n a line feed, \\\\ a backslash).\n')
        for mid, texts in sorted(found.items()):
            out.write(f'{mid}\t{escape(next(iter(texts)))}\n')
    print(f'{len(found)} messages', file=sys.stderr)


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Prints what a workbook holds, one line per fact, as openpyxl reads it back.

    tests/xlsxdump.py [--compare] WORKBOOK.xlsx

Lines (UTF-8):
    sheet NAME worksheet|chartsheet
    [NAME] freeze A2 filter A1:D9
    [NAME] widths A=5 B=21 ...
    NAME!A1 s 'text' [bold]                  a string
    NAME!C2 n 12.5 '0.00'                    a number and its format
    NAME!B2 d 2026-03-05 14:30:00 'dd.mm...' a date-time cell
    NAME!B9 f =COUNT(...) -> 3 '0'           a formula and the value the file carries
    [NAME] chart title 'T' x 'X' y 'Y' legend none | series X-RANGE Y-RANGE | page landscape 9
    [NAME] axes x crosses C min M max M y crosses C      the axes' crossings, the time span
--compare is for comparing workbooks whose writers spell a number to different digits (Debian's
library 16 significant digits, the Windows build the shortest that reads back): it prints the
flows of the data sheets (column C), the numbers of the shelf's register and the values that
formulas carry as the single-precision values they round to (the two spellings differ in the
16th or 17th digit).
"""
import struct
import sys
import datetime

import openpyxl


def single(value):
    return struct.unpack('<f', struct.pack('<f', value))[0]


def text_of(rich):
    """The plain text of an openpyxl title or axis title."""
    if rich is None:
        return None
    try:
        runs = []
        for p in rich.tx.rich.p:
            for r in p.r or []:
                runs.append(r.t)
        return ''.join(runs)
    except AttributeError:
        return str(rich)


def cell_line(name, cell, cached, compare):
    where = '%s!%s' % (name, cell.coordinate)
    v = cell.value
    fmt = cell.number_format
    bold = ' bold' if cell.font is not None and cell.font.b else ''
    if isinstance(v, str) and v.startswith('='):
        c = cached.value
        if isinstance(c, (int, float)) and not isinstance(c, bool):
            c = repr(single(c) if compare else float(c))
        else:
            c = repr(c)
        return '%s f %s -> %s %r%s' % (where, v, c, fmt, bold)
    if isinstance(v, str):
        return '%s s %r%s' % (where, v, bold)
    if isinstance(v, datetime.datetime):
        return '%s d %s %r%s' % (where, v.isoformat(sep=' '), fmt, bold)
    if isinstance(v, bool):
        return '%s b %r%s' % (where, v, bold)
    if isinstance(v, (int, float)):
        x = float(v)
        if compare and (name.startswith('Данные') and cell.column_letter == 'C' or
                        name.startswith('Журнал')):
            x = single(x)
        return '%s n %r %r%s' % (where, x, fmt, bold)
    return '%s ? %r%s' % (where, v, bold)


def chart_lines(name, sheet):
    out = []
    for chart in sheet._charts:
        legend = 'none' if chart.legend is None else 'shown'
        out.append('[%s] chart %s title %r x %r y %r legend %s' % (
            name, chart.tagname, text_of(chart.title), text_of(chart.x_axis.title),
            text_of(chart.y_axis.title), legend))
        # Where each axis crosses the other ("min": the time axis at the foot of the plot) and
        # the time axis' fixed span.
        # The span to a tenth of a millisecond: Debian's library writes numbers with 16
        # digits, the Windows build with as many as a double needs.
        def span(v):
            return 'None' if v is None else '%.9f' % v
        out.append('[%s] axes x crosses %s min %s max %s y crosses %s' % (
            name, chart.x_axis.crosses, span(chart.x_axis.scaling.min),
            span(chart.x_axis.scaling.max), chart.y_axis.crosses))
        for s in chart.series:
            x = s.xVal.numRef.f if s.xVal is not None and s.xVal.numRef is not None else None
            y = s.yVal.numRef.f if s.yVal is not None and s.yVal.numRef is not None else None
            out.append('[%s] series %s %s' % (name, x, y))
    return out


def main(argv):
    compare = '--compare' in argv
    paths = [a for a in argv if not a.startswith('--')]
    if len(paths) != 1:
        sys.stderr.write(__doc__)
        return 2
    book = openpyxl.load_workbook(paths[0])
    values = openpyxl.load_workbook(paths[0], data_only=True)
    lines = []
    for name in book.sheetnames:
        sheet = book[name]
        kind = 'chartsheet' if sheet.__class__.__name__ == 'Chartsheet' else 'worksheet'
        lines.append('sheet %s %s' % (name, kind))
    for name in book.sheetnames:
        sheet = book[name]
        if sheet.__class__.__name__ == 'Chartsheet':
            lines += chart_lines(name, sheet)
            setup = sheet.pageSetup if hasattr(sheet, 'pageSetup') else None
            if setup is not None:
                lines.append('[%s] page %s %s' % (name, setup.orientation, setup.paperSize))
            continue
        widths = ' '.join('%s=%d' % (k, round(d.width))
                          for k, d in sorted(sheet.column_dimensions.items()) if d.width)
        lines.append('[%s] freeze %s filter %s' % (name, sheet.freeze_panes, sheet.auto_filter.ref))
        lines.append('[%s] widths %s' % (name, widths))
        cached = values[name]
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                lines.append(cell_line(name, cell, cached[cell.coordinate], compare))
    sys.stdout.write('\n'.join(lines) + '\n')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

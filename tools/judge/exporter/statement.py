"""The statement, written once: as TeX (problemtools), HTML (DOMjudge) and a PDF (CMS)."""

import html
import re
import textwrap

# The statement, once, for TeX (problemtools) and HTML (DOMjudge): each
# paragraph is text with $...$ formulas that use only the macros in MATH_HTML.
STATEMENT_TITLE = "Tesmara"
STATEMENT = [
    (None, [
        r"A square image of $l \times l$ pixels is given, one integer per pixel. Its quadtree code "
        r"is made as follows: a square whose pixels all hold the same value is coded in 2 bits; "
        r"any other square of side $d$ is coded in 1 bit followed by the codes of its four "
        r"quarters (top left, top right, bottom left, bottom right), each of side "
        r"$\lfloor d/2 \rfloor$. For an odd $d$ the quarters leave out the square's last row and "
        r"last column. Compute how many bits the quadtree code of the whole image takes.",
    ]),
    ("Input", [
        r"The first line holds the side $l$ ($1 \le l \le 239$). Then come $l$ lines, each of $l$ "
        r"integers from $0$ to $255$ separated by single spaces: the pixel values, row by row.",
    ]),
    ("Output", [
        r"One line with the number of bits of the quadtree code of the image.",
    ]),
]
MATH_HTML = {r"\times": "&times;", r"\le": "&le;", r"\lfloor": "&lfloor;", r"\rfloor": "&rfloor;"}
# The statement's formulas as plain text, for the PDF.
MATH_TEXT = {r"\times": "x", r"\le": "<=", r"\lfloor ": "floor(", r" \rfloor": ")"}
# A4, in points; the text in Helvetica, wrapped to fit between the margins.
PDF_PAGE = (595, 842)
PDF_MARGIN = 56
PDF_WRAP = 84
PDF_LINES = 58


def tex_to_html(text):
    """A paragraph of the statement as HTML: formulas in italics, the few macros as entities."""
    def formula(m):
        body = m.group(1)
        for macro, entity in MATH_HTML.items():
            body = body.replace(macro, entity)
        return "<i>" + body.replace(" ", "") + "</i>"
    return re.sub(r"\$(.*?)\$", formula, html.escape(text, quote=False).replace("&amp;", "&"))


def statement_tex():
    out = [f"\\problemname{{{STATEMENT_TITLE}}}\n"]
    for title, paragraphs in STATEMENT:
        if title:
            out.append(f"\\section*{{{title}}}\n")
        out += [p + "\n" for p in paragraphs]
    return "\n".join(out)


def statement_html(samples):
    out = ["<!DOCTYPE html>", '<html lang="en">', '<head><meta charset="utf-8">',
           f"<title>{STATEMENT_TITLE}</title></head>", "<body>", f"<h1>{STATEMENT_TITLE}</h1>"]
    for title, paragraphs in STATEMENT:
        if title:
            out.append(f"<h2>{title}</h2>")
        out += [f"<p>{tex_to_html(p)}</p>" for p in paragraphs]
    for k, (_, data, answer, _) in enumerate(samples, 1):
        out.append(f"<h2>Sample {k}</h2>")
        out.append("<h3>Input</h3><pre>" + html.escape(data.decode("ascii")) + "</pre>")
        out.append("<h3>Output</h3><pre>" + answer + "\n</pre>")
    out += ["</body>", "</html>", ""]
    return "\n".join(out)


def tex_to_text(text):
    def formula(m):
        body = m.group(1)
        for macro, plain in MATH_TEXT.items():
            body = body.replace(macro, plain)
        return body
    return re.sub(r"\$(.*?)\$", formula, text)


def pdf_text(lines):
    """A PDF of plain text: each (size, text) line in Helvetica (bold for the larger sizes), as
    many pages as they take. Written by hand: one font of the standard fourteen, no images."""
    pages, page, room = [], [], PDF_LINES
    for size, text in lines:
        need = 2 if size > 11 else 1
        if room < need:
            pages.append(page)
            page, room = [], PDF_LINES
        page.append((size, text))
        room -= need
    pages.append(page)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None,
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>"]
    kids = []
    for page in pages:
        y, ops = PDF_PAGE[1] - PDF_MARGIN, []
        for size, text in page:
            y -= 24 if size > 11 else 13
            escaped = text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
            ops.append(f"BT /F{2 if size > 11 else 1} {size} Tf {PDF_MARGIN} {y} Td ({escaped}) Tj ET")
        content = "\n".join(ops).encode("latin-1", "replace")
        objects.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
        objects.append(("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                        "/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>"
                        % (PDF_PAGE[0], PDF_PAGE[1], len(objects))).encode())
        kids.append(len(objects))
    objects[1] = ("<< /Type /Pages /Kids [%s] /Count %d >>"
                  % (" ".join(f"{k} 0 R" for k in kids), len(kids))).encode()
    out, offsets = b"%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out


def statement_pdf(samples):
    """The statement for CMS, which shows a PDF: the same text, the files named, the samples
    as attachments (and written out when they fit a page's width)."""
    lines = [(16, STATEMENT_TITLE), (11, "")]
    for title, paragraphs in STATEMENT:
        if title:
            lines += [(13, title)]
        for p in paragraphs:
            lines += [(11, l) for l in textwrap.wrap(tex_to_text(p), PDF_WRAP)] + [(11, "")]
    lines += [(13, "Files")]
    lines += [(11, l) for l in textwrap.wrap(
        "The program reads the input from the file tesmara.in and writes its answer to the file "
        "tesmara.out, both in its working folder.", PDF_WRAP)] + [(11, "")]
    for k, (_, data, answer, _) in enumerate(samples, 1):
        lines += [(13, f"Sample {k}"),
                  (11, f"The attachments sample{k}.in (the input) and sample{k}.out (its answer).")]
        text = data.decode("ascii").splitlines()
        if len(text) <= 20 and max(len(t) for t in text) <= PDF_WRAP:
            lines += [(11, "Input:")] + [(11, "    " + t) for t in text] + [(11, "Output:"),
                                                                          (11, "    " + answer)]
        lines += [(11, "")]
    return pdf_text(lines)

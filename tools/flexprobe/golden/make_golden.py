#!/usr/bin/env python3
"""Writes the golden layouts (flexbox, grid, block): each case's JSON input plus the rectangles
that headless Chromium measured for the same tree turned into HTML.

Run once on a machine with Debian's `chromium`:  python3 make_golden.py [case names]
Every case file lands in cases/NN-name.json with "viewport", "root" and "chromium".
Every node is a flex container with border-box sizing unless its style says otherwise; a node
with "measure": [w, h] is a content-sized leaf whose content is one fixed box of that size.
CI only replays the committed cases: it never needs Chromium.
"""
import concurrent.futures
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "cases")


def n(style=None, *children):
    d = {"style": style or {}}
    if children:
        d["children"] = list(children)
    return d


def box(w, h, **style):
    s = {"width": f"{w}px" if isinstance(w, (int, float)) else w,
         "height": f"{h}px" if isinstance(h, (int, float)) else h}
    s.update({k.replace("_", "-"): v for k, v in style.items()})
    return n(s)


def leaf(w, h, **style):
    return {"style": {k.replace("_", "-"): v for k, v in style.items()}, "measure": [w, h]}


def st(**kw):
    return {k.replace("_", "-"): v for k, v in kw.items()}


CASES = []


def case(name, root, viewport=(800, 600)):
    CASES.append((name, {"viewport": list(viewport), "root": root}))


R = st(width="400px", height="200px")
C = st(width="200px", height="400px", flex_direction="column")

case("row-fixed", n(R, box(50, 30), box(60, 40), box(70, 20)))
case("column-fixed", n(C, box(50, 30), box(60, 40), box(70, 20)))
case("row-reverse", n(dict(R, **{"flex-direction": "row-reverse"}), box(50, 30), box(60, 40)))
case("column-reverse", n(dict(C, **{"flex-direction": "column-reverse"}), box(50, 30), box(60, 40)))
case("grow-equal", n(R, n(st(flex_grow=1)), n(st(flex_grow=1)), n(st(flex_grow=1))))
case("grow-ratio", n(R, box(40, 20, flex_grow=1), box(40, 20, flex_grow=2)))
case("grow-basis-zero", n(R, n(st(flex_grow=1, flex_basis="0px")), n(st(flex_grow=3, flex_basis="0px"))))
case("grow-max-clamp", n(R, n(st(flex_grow=1, max_width="50px")), n(st(flex_grow=1)), n(st(flex_grow=1))))
case("grow-min-clamp", n(R, n(st(flex_grow=1, min_width="250px")), n(st(flex_grow=1)), n(st(flex_grow=1))))
case("shrink-overflow", n(R, box(200, 20), box(200, 20), box(200, 20)))
case("shrink-weights", n(R, box(300, 20, flex_shrink=1), box(300, 20, flex_shrink=3)))
case("shrink-min-clamp", n(R, box(300, 20, min_width="250px"), box(300, 20), box(100, 20)))
case("shrink-zero", n(R, box(300, 20, flex_shrink=0), box(300, 20)))
case("shrink-measured-min", n(R, leaf(180, 20), leaf(180, 20), leaf(180, 20)))
case("shrink-max-and-min", n(R, box(300, 20, max_width="150px"), box(300, 20, min_width="260px")))
case("basis-percent", n(R, n(st(flex_basis="25%")), n(st(flex_basis="50%"))))
case("width-percent", n(R, box("30%", "50%"), box("20%", "100%")))
case("height-percent-column", n(C, box("100%", "25%"), box("50%", "50%")))
case("padding-percent", n(R, n(st(padding="10%", flex_grow=1), box(20, 20))))
case("margin-auto-center", n(R, box(100, 50, margin="auto")))
case("margin-left-auto", n(R, box(50, 20), box(50, 20, margin_left="auto"), box(50, 20)))
case("margin-auto-column", n(C, box(50, 20), box(50, 20, margin_top="auto")))
case("margin-auto-cross", n(R, box(50, 20, margin_top="auto"), box(50, 20, margin_bottom="auto"), box(50, 20, margin_top="auto", margin_bottom="auto")))
for jc in ["center", "flex-end", "space-between", "space-around", "space-evenly", "start", "end"]:
    case(f"justify-{jc}", n(dict(R, **{"justify-content": jc}), box(50, 20), box(60, 30), box(70, 40)))
case("justify-space-between-single", n(dict(R, **{"justify-content": "space-between"}), box(50, 20)))
case("justify-end-row-reverse", n(dict(R, **{"justify-content": "flex-end", "flex-direction": "row-reverse"}), box(50, 20), box(60, 30)))
for ai in ["center", "flex-end", "flex-start", "stretch"]:
    case(f"align-items-{ai}", n(dict(R, **{"align-items": ai}), n(st(width="50px")), box(60, 30), leaf(40, 70)))
case("align-self", n(dict(R, **{"align-items": "center"}), box(50, 20, align_self="flex-start"), box(50, 20, align_self="flex-end"), n(st(width="50px", align_self="stretch"))))
case("wrap-basic", n(dict(R, **{"flex-wrap": "wrap"}), *[box(120, 30) for _ in range(7)]))
case("wrap-gap", n(dict(R, **{"flex-wrap": "wrap", "gap": "10px 20px"}), *[box(110, 30) for _ in range(7)]))
case("wrap-reverse", n(dict(R, **{"flex-wrap": "wrap-reverse"}), *[box(150, 30) for _ in range(5)]))
for ac in ["center", "space-between", "stretch", "flex-end", "space-around", "space-evenly"]:
    case(f"align-content-{ac}", n(dict(R, **{"flex-wrap": "wrap", "align-content": ac}), *[box(150, 30) for _ in range(3)], n(st(width="150px"))))
case("column-wrap", n(dict(C, **{"flex-wrap": "wrap", "width": "300px"}), *[box(80, 120) for _ in range(7)]))
case("gap-row", n(dict(R, gap="15px"), box(50, 20), box(50, 20), box(50, 20)))
case("gap-column", n(dict(C, **{"row-gap": "12px"}), box(50, 20), box(50, 20), n(st(flex_grow=1))))
case("gap-percent", n(dict(R, **{"column-gap": "10%"}), box(50, 20), box(50, 20)))
case("absolute-left-top", n(R, box(50, 20), box(40, 40, position="absolute", left="10px", top="15px"), box(50, 20)))
case("absolute-right-bottom", n(R, box(40, 40, position="absolute", right="10px", bottom="15px")))
case("absolute-stretch-insets", n(dict(R, padding="10px"), n(st(position="absolute", left="20px", right="30px", top="5px", bottom="25px"))))
case("absolute-static-center", n(dict(R, **{"justify-content": "center", "align-items": "center"}), box(40, 40, position="absolute"), box(20, 20)))
case("absolute-percent", n(R, box("50%", "25%", position="absolute", left="25%", top="10%")))
case("absolute-border-padding", n(dict(R, **{"border-width": "5px", "padding": "10px"}), box(30, 30, position="absolute", left="0px", top="0px"), box(30, 30, position="absolute")))
case("absolute-measured", n(R, leaf(70, 25, position="absolute", right="0px", top="0px")))
case("nested-stretch", n(dict(R), n(st(flex_direction="column", flex_grow=1), n(st(flex_grow=1), box(30, 30), n(st(flex_grow=1))), box(50, 40))))
case("nested-grow", n(R, n(st(flex_grow=1), n(st(flex_grow=1)), n(st(flex_grow=2))), n(st(flex_grow=1, padding="5px"), n(st(flex_grow=1)))))
case("display-none", n(R, box(50, 20), n(st(display="none", width="100px"), box(10, 10)), box(50, 20)))
case("padding-border", n(dict(R, padding="10px 20px", **{"border-width": "3px 4px 5px 6px"}), box(50, 20), n(st(flex_grow=1, padding="4px", border_width="2px"))))
case("min-height-column", n(st(width="200px", flex_direction="column", min_height="300px", justify_content="flex-end"), box(50, 20), box(50, 20)))
case("max-width-root-wrap", n(st(max_width="250px", flex_wrap="wrap"), *[box(100, 30) for _ in range(5)]))
case("aspect-ratio", n(dict(R, **{"align-items": "flex-start"}), box(100, "auto", aspect_ratio="2"), box("auto", 40, aspect_ratio="1.5")))
case("measured-grow", n(R, leaf(60, 20, flex_grow=1), leaf(100, 30, flex_grow=1)))
case("measured-column-stretch", n(C, leaf(60, 20), leaf(100, 30), leaf(40, 10, align_self="center")))
case("measured-wrap", n(dict(R, **{"flex-wrap": "wrap"}), *[leaf(90 + 10 * i, 20 + 3 * i) for i in range(6)]))
case("auto-root-width", n(st(padding="5px"), box(100, 30), leaf(80, 50)))
case("auto-root-overflow", n(st(), leaf(500, 30), leaf(500, 30)))
case("relative-offset", n(R, box(50, 20, left="10px", top="5px"), box(50, 20, right="10px", bottom="5px")))
case("margins-fixed", n(R, box(50, 20, margin="5px 10px 15px 20px"), box(50, 20, margin="8px")))
case("thirds", n(st(width="100px", height="50px"), n(st(flex_grow=1)), n(st(flex_grow=1)), n(st(flex_grow=1))))
case("sevenths-column", n(st(width="50px", height="101px", flex_direction="column"), *[n(st(flex_grow=1)) for _ in range(7)]))
case("negative-margin", n(R, box(50, 20, margin_left="-10px"), box(50, 20, margin_right="-20px"), box(50, 20)))
case("align-center-padding", n(dict(R, padding="20px", **{"align-items": "center"}), leaf(50, 20), leaf(30, 60)))
case("space-between-reverse", n(dict(R, **{"justify-content": "space-between", "flex-direction": "row-reverse"}), box(50, 20), box(50, 20), box(50, 20)))
case("column-percent-nested", n(C, n(st(height="50%", flex_direction="column"), box("100%", "50%")), box(20, 20)))
case("app-shell", n(st(width="800px", height="600px", flex_direction="column"),
                    n(st(height="48px", padding="0px 12px", align_items="center", gap="8px"), leaf(24, 24), leaf(120, 18), n(st(flex_grow=1)), leaf(60, 18)),
                    n(st(flex_grow=1),
                      n(st(width="220px", flex_direction="column", padding="8px", gap="4px"), *[leaf(100 + 7 * i, 18, padding="6px") for i in range(6)]),
                      n(st(flex_grow=1, flex_direction="column", padding="16px", gap="12px"),
                        n(st(flex_wrap="wrap", gap="8px"), *[box(150, 90) for _ in range(5)]),
                        n(st(flex_grow=1, align_items="flex-end", justify_content="flex-end"), leaf(90, 32, padding="4px 8px")))),
                    n(st(height="24px"))))
case("column-grow-max-height", n(C, n(st(flex_grow=1, max_height="80px")), n(st(flex_grow=1))))
case("basis-larger-shrinks", n(R, n(st(flex_basis="300px")), n(st(flex_basis="200px", flex_shrink=2))))
case("width-and-min-width", n(R, box(80, 20, min_width="120px"), box(80, 20)))
case("wrap-grow", n(dict(R, **{"flex-wrap": "wrap"}), *[box(150, 30, flex_grow=1) for _ in range(5)]))
case("column-center-measured", n(dict(C, **{"align-items": "center", "justify-content": "center"}), leaf(80, 20), leaf(120, 40)))
case("nowrap-max-width-root", n(st(max_width="300px"), box(200, 30), box(200, 30)))
case("min-over-max", n(R, box(100, 20, min_width="150px", max_width="50px")))
case("start-end-wrap-reverse", n(dict(R, **{"flex-wrap": "wrap-reverse", "align-items": "start"}), box(50, 20), box(50, 40), box(50, 30, align_self="end")))
case("column-reverse-wrap", n(st(width="300px", height="200px", flex_direction="column-reverse", flex_wrap="wrap"), *[box(80, 70) for _ in range(5)]))
case("grow-with-margins", n(R, box("auto", 20, flex_grow=1, margin="0px 10px"), box("auto", 20, flex_grow=1, margin="0px 30px")))
case("deep-nesting", n(R, n(st(flex_grow=1, padding="4px"), n(st(flex_grow=1, padding="4px", flex_direction="column"), n(st(flex_grow=1, padding="4px"), n(st(flex_grow=1, padding="4px"), leaf(10, 10)))))))
case("percent-of-padding-box-abs", n(dict(R, padding="20px"), box("100%", "100%", position="absolute", left="0px", top="0px")))
case("row-cross-auto-height", n(st(width="300px"), leaf(50, 80), box(50, "auto"), leaf(60, 30, align_self="flex-end")))


# Flexbox behaviours added with grid: order, flex-basis: content, baselines, scroll
# containers, absolute auto margins, aspect ratio under stretch, indefinite percentages,
# space distribution with negative free space, block children.
B = dict(R, **{"align-items": "baseline"})
case("order-row", n(R, box(50, 20, order=2), box(60, 20), box(70, 20, order=-1), box(40, 20, order=2)))
case("order-column-reverse", n(dict(C, **{"flex-direction": "column-reverse"}), box(50, 20, order=1), box(60, 30), box(70, 40, order=-2)))
case("basis-content", n(R, leaf(90, 20, width="40px", flex_basis="content"), box(60, 20, flex_basis="content"), leaf(50, 20, flex_basis="content", flex_grow=1)))
case("baseline-row", n(B, leaf(50, 20), leaf(50, 40), leaf(50, 10, padding_top="15px"), box(40, 30)))
case("baseline-margins", n(B, leaf(50, 20, margin_top="10px"), leaf(50, 40), leaf(50, 30, margin_bottom="20px")))
case("baseline-mixed", n(dict(R, **{"align-items": "center"}), leaf(50, 20, align_self="baseline"), leaf(50, 40, align_self="baseline", padding="5px"), leaf(50, 10), n(st(width="30px"))))
case("baseline-wrap", n(dict(B, **{"flex-wrap": "wrap"}), *[leaf(120, 10 + 7 * i, padding_top=f"{i * 3}px") for i in range(6)]))
case("baseline-nested", n(B, n(st(padding="8px"), leaf(30, 12), leaf(30, 25)), n(st(flex_direction="column", padding_top="3px"), leaf(40, 20), leaf(40, 20)), leaf(50, 30)))
case("baseline-auto-height", n(st(width="300px", align_items="baseline"), leaf(50, 25), leaf(60, 50, padding_top="10px"), box(40, 15)))
case("overflow-hidden-shrinks", n(R, leaf(300, 20, overflow="hidden"), leaf(300, 20)))
case("overflow-column-min", n(st(width="200px", height="100px", flex_direction="column"), leaf(50, 80, overflow="scroll"), leaf(50, 80)))
case("absolute-auto-margins-x", n(R, box(100, 40, position="absolute", left="20px", right="60px", margin_left="auto", margin_right="auto")))
case("absolute-auto-margins-both", n(dict(R, padding="10px"), box(80, 40, position="absolute", inset="0px", margin="auto")))
case("absolute-auto-margin-one", n(R, box(100, 40, position="absolute", left="10px", right="10px", top="0px", bottom="0px", margin_left="auto", margin_top="auto")))
case("aspect-ratio-stretch", n(R, n(st(aspect_ratio="2", align_self="stretch")), box(50, 20)))
case("aspect-ratio-normal", n(R, n(st(aspect_ratio="2")), box(50, 20)))
case("percent-height-indefinite", n(st(width="300px"), n(st(width="50px", height="50%")), leaf(40, 60), n(st(width="50px"))))
case("percent-height-column-auto", n(st(width="200px", flex_direction="column"), n(st(height="40%"), leaf(30, 20)), box(50, 30)))
case("justify-space-around-negative", n(dict(R, **{"justify-content": "space-around"}), box(250, 20, flex_shrink=0), box(250, 20, flex_shrink=0)))
case("justify-space-evenly-negative", n(dict(R, **{"justify-content": "space-evenly"}), box(300, 20, flex_shrink=0), box(200, 20, flex_shrink=0)))
case("align-content-space-around-negative", n(st(width="200px", height="50px", flex_wrap="wrap", align_content="space-around"), *[box(150, 30) for _ in range(3)]))
case("block-child", n(R, n(st(display="block", width="150px", padding="5px"), box(50, 20, margin_bottom="10px"), leaf(80, 15, margin_top="4px"), box("auto", 10)), box(50, 20)))
case("block-auto-margins", n(C, n(st(display="block"), box(60, 20, margin="0px auto"), box(60, 20, margin_left="auto"), leaf(30, 10))))
case("block-root", n(st(display="block", padding="10px"), leaf(120, 20), box(50, 20, margin="5px"), leaf(80, 30, margin_top="-3px")))

# Grid.
def G(**kw):
    d = {"display": "grid"}
    d.update(st(**kw))
    return d


def cells(k, w=None, h=None):
    return [n(st()) if w is None else box(w, h) for _ in range(k)]


def stack(w):
    """A wrapping flex row of three 40x10 leaves: min-content 40, max-content 120 (+ w)."""
    return n(st(flex_wrap="wrap"), *[leaf(40 + w, 10) for _ in range(3)])


GW = dict(width="400px", height="300px")
case("grid-fixed", n(G(grid_template_columns="100px 200px", grid_template_rows="50px 60px", **GW), *cells(4)))
case("grid-fr", n(G(grid_template_columns="1fr 2fr 1fr", **GW), *cells(3)))
case("grid-fr-fixed", n(G(grid_template_columns="100px 1fr 2fr", grid_template_rows="1fr 3fr", **GW), *cells(6)))
case("grid-percent", n(G(grid_template_columns="25% 50% 1fr", grid_template_rows="20% 10%", **GW), *cells(6)))
case("grid-auto-measured", n(G(grid_template_columns="auto auto", **GW), leaf(60, 20), leaf(120, 30), leaf(90, 25), leaf(40, 50)))
case("grid-auto-start", n(G(grid_template_columns="auto auto", justify_content="start", align_content="start", **GW), leaf(60, 20), leaf(120, 30), leaf(90, 25), leaf(40, 50)))
case("grid-content-keywords", n(G(grid_template_columns="min-content max-content 1fr", align_items="start", **GW), stack(0), stack(5), stack(10)))
case("grid-minmax", n(G(grid_template_columns="minmax(100px, 200px) 1fr", grid_template_rows="minmax(30px, auto) minmax(50px, 1fr)", **GW), leaf(50, 60), *cells(3)))
case("grid-minmax-fr", n(G(grid_template_columns="minmax(50px, 1fr) minmax(150px, 2fr)", **GW), *cells(2)))
case("grid-fit-content", n(G(grid_template_columns="fit-content(100px) fit-content(300px) 1fr", justify_content="start", **GW), leaf(150, 20), leaf(150, 20), leaf(30, 20)))
case("grid-fit-content-percent", n(G(grid_template_columns="fit-content(10%) auto", **GW), stack(0), leaf(50, 20)))
case("grid-repeat-count", n(G(grid_template_columns="repeat(3, 80px)", grid_template_rows="repeat(2, 50px 1fr)", **GW), *cells(12)))
case("grid-auto-fill", n(G(grid_template_columns="repeat(auto-fill, 100px)", width="450px"), *cells(7, "auto", 30)))
case("grid-auto-fill-minmax", n(G(grid_template_columns="repeat(auto-fill, minmax(120px, 1fr))", gap="10px", width="500px"), *cells(5, "auto", 30)))
case("grid-auto-fit", n(G(grid_template_columns="repeat(auto-fit, minmax(100px, 1fr))", width="500px"), *cells(2, "auto", 30)))
case("grid-auto-fill-sparse", n(G(grid_template_columns="repeat(auto-fill, minmax(100px, 1fr))", width="500px"), *cells(2, "auto", 30)))
case("grid-auto-fit-center", n(G(grid_template_columns="repeat(auto-fit, 100px)", justify_content="center", column_gap="10px", width="500px"), *cells(3, "auto", 30)))
case("grid-auto-fill-max-width", n(G(grid_template_columns="repeat(auto-fill, 90px)", max_width="300px", column_gap="5px"), *cells(5, "auto", 20)))
case("grid-auto-fill-names", n(G(grid_template_columns="[s] 50px repeat(auto-fill, [c] 60px) [e] 40px", width="400px"), box("auto", 20, grid_column="c 2 / e"), box("auto", 20, grid_column="s / c"), box("auto", 20, grid_column="c -1")))
case("grid-implicit-rows", n(G(grid_template_columns="repeat(3, 1fr)", grid_auto_rows="40px", **GW), *cells(7)))
case("grid-implicit-rows-pattern", n(G(grid_template_columns="repeat(3, 1fr)", grid_template_rows="30px", grid_auto_rows="20px 40px", **GW), *cells(11)))
case("grid-auto-flow-column", n(G(grid_template_rows="repeat(2, 50px)", grid_auto_flow="column", grid_auto_columns="60px", **GW), *cells(5)))
case("grid-lines", n(G(grid_template_columns="repeat(4, 1fr)", grid_template_rows="repeat(3, 60px)", **GW), n(st(grid_column="2 / 4", grid_row="1 / 3")), n(st(grid_column="1", grid_row="3")), n(st(grid_column="4 / 2", grid_row="2")), n(st())))
case("grid-negative-lines", n(G(grid_template_columns="repeat(4, 1fr)", grid_template_rows="50px 50px", **GW), n(st(grid_column="1 / -1")), n(st(grid_column="-3 / -2", grid_row="2")), n(st(grid_column="span 2 / -1", grid_row="2"))))
case("grid-spans", n(G(grid_template_columns="repeat(3, 1fr)", grid_auto_rows="40px", **GW), n(st(grid_column="span 2")), n(st()), n(st(grid_row="span 2")), n(st(grid_column="span 3")), n(st(grid_column="2 / span 2"))))
case("grid-beyond-explicit", n(G(grid_template_columns="100px 100px", grid_template_rows="40px", grid_auto_columns="30px", grid_auto_rows="25px", **GW), n(st(grid_column="5")), n(st(grid_row="4", grid_column="1 / span 2")), n(st())))
case("grid-before-explicit", n(G(grid_template_columns="100px 100px", grid_template_rows="40px", grid_auto_columns="30px 20px", **GW), n(st(grid_column="-5 / -4")), n(st(grid_column="1")), n(st(grid_column="-6 / span 1", grid_row="2"))))
case("grid-named-lines", n(G(grid_template_columns="[a] 100px [b] 100px [c d] 50px [e]", grid_template_rows="[top] 40px [mid] 40px [bottom]", **GW), n(st(grid_column="a / c", grid_row="top")), n(st(grid_column="b / e", grid_row="mid / bottom")), n(st(grid_column="d", grid_row="top / bottom"))))
case("grid-named-repeat", n(G(grid_template_columns="repeat(4, [col] 70px)", grid_auto_rows="30px", **GW), n(st(grid_column="col 2 / col 4")), n(st(grid_column="col -1", grid_row="2")), n(st(grid_column="col / span col 2", grid_row="3")), n(st(grid_column="col 6", grid_row="4"))))
case("grid-areas", n(G(grid_template_columns="120px 1fr", grid_template_rows="50px 1fr 30px", grid_template_areas=["head head", "side main", "foot foot"], **GW), n(st(grid_area="head")), n(st(grid_area="side")), n(st(grid_area="main")), n(st(grid_area="foot"))))
case("grid-areas-auto", n(G(grid_template_columns="repeat(3, 1fr)", grid_auto_rows="40px", grid_template_areas=["a a .", "b . c"], **GW), n(st(grid_area="c")), n(st()), n(st(grid_area="a")), n(st()), n(st())))
case("grid-areas-lines", n(G(grid_template_columns="100px 100px 100px", grid_template_rows="40px 40px", grid_template_areas=["x x y", "z z y"], **GW), n(st(grid_column="x-start / y-end", grid_row="2")), n(st(grid_column="y", grid_row="y-start")), n(st(grid_area="z"))))
case("grid-areas-implicit-size", n(G(grid_template_columns="80px", grid_auto_columns="50px", grid_auto_rows="30px", grid_template_areas=["a b c"], **GW), n(st(grid_area="c")), n(st(grid_area="a")), n(st())))
case("grid-sparse-holes", n(G(grid_template_columns="repeat(3, 80px)", grid_auto_rows="30px", **GW), n(st()), n(st(grid_column="span 3")), n(st(grid_column="span 2")), n(st(grid_column="span 2")), n(st())))
case("grid-dense", n(G(grid_template_columns="repeat(3, 80px)", grid_auto_rows="30px", grid_auto_flow="row dense", **GW), n(st()), n(st(grid_column="span 3")), n(st(grid_column="span 2")), n(st(grid_column="span 2")), n(st())))
case("grid-column-dense", n(G(grid_template_rows="repeat(3, 40px)", grid_auto_columns="50px", grid_auto_flow="column dense", **GW), n(st(grid_row="span 2")), n(st(grid_row="span 2")), n(st()), n(st(grid_row="span 3")), n(st())))
case("grid-locked-rows", n(G(grid_template_columns="repeat(3, 80px)", grid_auto_rows="30px", **GW), n(st(grid_row="2")), n(st(grid_row="2")), n(st()), n(st(grid_row="1", grid_column="span 2")), n(st())))
case("grid-locked-columns", n(G(grid_template_columns="repeat(3, 80px)", grid_auto_rows="30px", **GW), n(st(grid_column="3")), n(st()), n(st(grid_column="1")), n(st(grid_column="2 / span 2")), n(st())))
case("grid-gaps", n(G(grid_template_columns="repeat(3, 1fr)", grid_template_rows="repeat(2, 1fr)", gap="10px 20px", **GW), *cells(6)))
case("grid-gaps-percent", n(G(grid_template_columns="repeat(3, 1fr)", grid_auto_rows="50px", column_gap="5%", row_gap="10%", **GW), *cells(5)))
case("grid-justify-items", n(G(grid_template_columns="repeat(3, 100px)", grid_auto_rows="60px", justify_items="center", align_items="end", **GW), leaf(40, 20), box(60, 30), n(st())))
case("grid-self-alignment", n(G(grid_template_columns="repeat(3, 100px)", grid_auto_rows="60px", **GW), leaf(40, 20, justify_self="end", align_self="center"), leaf(40, 20, justify_self="start", align_self="start"), leaf(40, 20, justify_self="stretch", align_self="end"), box(50, 20, justify_self="center")))
case("grid-auto-margins", n(G(grid_template_columns="150px 150px", grid_auto_rows="80px", **GW), box(50, 30, margin="auto"), box(50, 30, margin_left="auto"), box(50, 30, margin="10px 20px")))
case("grid-justify-content", n(G(grid_template_columns="repeat(3, 60px)", grid_template_rows="repeat(2, 40px)", justify_content="space-between", align_content="center", **GW), *cells(6)))
case("grid-content-around", n(G(grid_template_columns="repeat(3, 60px)", grid_template_rows="repeat(2, 40px)", justify_content="space-around", align_content="space-evenly", gap="5px", **GW), *cells(6)))
case("grid-content-end", n(G(grid_template_columns="repeat(2, 60px)", grid_template_rows="repeat(2, 40px)", justify_content="end", align_content="end", **GW), *cells(4)))
case("grid-content-negative", n(G(grid_template_columns="repeat(3, 200px)", grid_template_rows="repeat(2, 200px)", justify_content="space-around", align_content="center", **GW), *cells(6)))
case("grid-absolute-lines", n(G(grid_template_columns="repeat(3, 100px)", grid_template_rows="repeat(3, 50px)", padding="10px", **GW), n(st()), n(st(position="absolute", grid_column="2 / 4", grid_row="2", left="5px", right="10px", top="0px", bottom="0px"))))
case("grid-absolute-auto", n(G(grid_template_columns="repeat(3, 100px)", grid_template_rows="repeat(3, 50px)", padding="10px", border_width="3px", **GW), box(40, 40, position="absolute", right="0px", bottom="0px"), box("50%", "50%", position="absolute", left="0px", top="0px")))
case("grid-absolute-area", n(G(grid_template_columns="100px 1fr", grid_template_rows="50px 1fr", grid_template_areas=["a b", "c d"], **GW), box(30, 20, position="absolute", grid_area="d", right="5px", bottom="5px"), box("auto", 20, position="absolute", grid_column="a-start / b-end", left="0px", right="0px", top="10px")))
case("grid-item-percent", n(G(grid_template_columns="200px 100px", grid_template_rows="100px", **GW), box("50%", "25%", margin_left="10%", padding="5%"), n(st(width="80%", margin_top="5%"))))
case("grid-auto-height-fr", n(G(grid_template_columns="1fr 1fr", grid_template_rows="1fr 2fr", width="300px"), leaf(30, 40), leaf(30, 20), leaf(30, 10), n(st())))
case("grid-auto-width-root", n(G(grid_template_columns="auto 1fr 100px"), leaf(80, 20), leaf(60, 20), n(st())))
case("grid-auto-width-fr-only", n(G(grid_template_columns="1fr 2fr", padding="5px"), leaf(90, 20), leaf(50, 20)))
case("grid-min-height-stretch", n(G(grid_template_columns="100px", min_height="200px", width="100px"), leaf(30, 20), leaf(30, 30)))
case("grid-max-height-fr", n(G(grid_template_rows="1fr 1fr", max_height="100px", width="100px"), leaf(30, 80), leaf(30, 20)))
case("grid-span-auto", n(G(grid_template_columns="auto auto auto", justify_content="start", **GW), leaf(50, 20), leaf(60, 20), leaf(40, 20), leaf(250, 20, grid_column="1 / span 2"), leaf(400, 20, grid_column="span 3")))
case("grid-span-fixed-auto", n(G(grid_template_columns="100px auto minmax(20px, 50px) auto", justify_content="start", **GW), leaf(300, 20, grid_column="1 / span 3"), leaf(30, 20, grid_column="4"), leaf(200, 20, grid_column="3 / span 2")))
case("grid-span-flex", n(G(grid_template_columns="1fr 2fr auto", justify_content="start", width="300px"), leaf(400, 20, grid_column="1 / span 2"), leaf(50, 20, grid_column="3")))
case("grid-span-flex-auto-width", n(G(grid_template_columns="1fr 2fr 50px"), leaf(240, 20, grid_column="1 / span 2"), leaf(30, 20, grid_column="2")))
case("grid-min-width-item", n(G(grid_template_columns="auto 1fr", **GW), leaf(20, 20, min_width="150px"), leaf(40, 20)))
case("grid-overflow-item", n(G(grid_template_columns="1fr 1fr", width="300px"), leaf(250, 20, overflow="hidden"), leaf(20, 20)))
case("grid-content-min-item", n(G(grid_template_columns="1fr 1fr", width="300px"), leaf(250, 20), leaf(20, 20)))
case("grid-min-content-sizing", n(st(width="100px", align_items="flex-start"), n(G(grid_template_columns="auto auto"), stack(0), stack(20))))
case("grid-in-flex", n(R, n(G(grid_template_columns="50px 1fr", flex_grow=1, gap="5px"), leaf(20, 20), leaf(20, 30), leaf(70, 10)), box(100, 20)))
case("flex-in-grid", n(G(grid_template_columns="1fr 2fr", grid_template_rows="100px", **GW), n(st(flex_direction="column"), leaf(30, 20), n(st(flex_grow=1))), n(st(justify_content="space-between", align_items="center"), leaf(30, 20), leaf(30, 40))))
case("grid-in-grid", n(G(grid_template_columns="1fr 1fr", grid_template_rows="1fr", **GW), n(G(grid_template_columns="repeat(2, 1fr)", grid_auto_rows="1fr", gap="4px"), *cells(3)), n(G(grid_template_rows="auto 1fr"), leaf(50, 20), n(st()))))
case("grid-aspect-ratio", n(G(grid_template_columns="100px 100px", grid_auto_rows="120px", **GW), n(st(aspect_ratio="2")), n(st(aspect_ratio="0.5", justify_self="stretch")), n(st(aspect_ratio="1", align_self="stretch"))))
case("grid-order", n(G(grid_template_columns="repeat(3, 60px)", grid_auto_rows="30px", **GW), n(st(order=2)), n(st()), n(st(order=-1)), n(st(order=1, grid_column="span 2"))))
case("grid-display-none", n(G(grid_template_columns="repeat(2, 1fr)", grid_auto_rows="40px", **GW), n(st()), n(st(display="none"), box(10, 10)), n(st()), n(st())))
case("grid-relative-offset", n(G(grid_template_columns="repeat(2, 100px)", grid_auto_rows="50px", **GW), n(st(left="10px", top="5px")), n(st(right="10%", bottom="10%"))))
case("grid-padding-border", n(G(grid_template_columns="1fr 1fr", grid_template_rows="1fr", padding="10px 20px", border_width="3px 4px 5px 6px", **GW), n(st()), n(st(padding="4px", border_width="2px"))))
case("grid-block-item", n(G(grid_template_columns="200px 1fr", **GW), n(st(display="block", padding="5px"), box(50, 20, margin_bottom="8px"), leaf(80, 15, margin_top="12px"), n(st(height="10px"))), leaf(40, 40)))
case("grid-auto-rows-measured", n(G(grid_template_columns="repeat(3, 1fr)", width="300px", row_gap="6px"), *[leaf(30 + 10 * i, 15 + 9 * (i % 4)) for i in range(8)]))
case("grid-percent-rows", n(G(grid_template_columns="50%", grid_template_rows="25% 50% auto", **GW), *cells(3), leaf(30, 20)))
case("grid-row-min-max-content", n(G(grid_template_columns="100px 100px", grid_template_rows="min-content max-content auto", **GW), stack(0), leaf(40, 30), leaf(30, 15), leaf(30, 25)))
case("grid-empty", n(G(grid_template_columns="100px 1fr", grid_template_rows="50px", padding="5px")))
case("grid-dashboard", n(G(grid_template_columns="200px repeat(3, 1fr)", grid_template_rows="48px repeat(2, minmax(100px, auto)) 24px", gap="8px", padding="8px", width="800px", height="600px", grid_template_areas=["nav top top top", "nav a b c", "nav d d c", "nav foot foot foot"]),
                        n(st(grid_area="nav", flex_direction="column", gap="4px"), *[leaf(100 + 7 * i, 18, padding="6px") for i in range(5)]),
                        n(st(grid_area="top", align_items="center", padding="0px 12px"), leaf(120, 18), n(st(flex_grow=1)), leaf(60, 18)),
                        leaf(80, 120, grid_area="a"), leaf(90, 60, grid_area="b"), n(st(grid_area="c")), n(G(grid_area="d", grid_template_columns="repeat(auto-fill, minmax(60px, 1fr))", gap="4px"), *[leaf(40, 30) for _ in range(7)]),
                        n(st(grid_area="foot"))))

# Harder grid sizing: items whose min-content and max-content widths differ.
case("grid-areas-invalid", n(G(grid_template_columns="100px 100px 100px", grid_template_rows="40px 40px", grid_template_areas=["x x y", "z y y"], **GW), n(st(grid_column="x-start / y-end", grid_row="2")), n(st(grid_column="y", grid_row="y-start"))))
case("grid-span-intrinsic", n(G(grid_template_columns="auto auto", justify_content="start", align_items="start", **GW), stack(0), stack(20), n(st(grid_column="span 2", flex_wrap="wrap"), *[leaf(90, 10) for _ in range(4)])))
case("grid-auto-width-narrow", n(G(grid_template_columns="auto 1fr", align_items="start"), stack(0), stack(10)), viewport=(150, 300))
case("grid-fit-content-intrinsic", n(G(grid_template_columns="fit-content(60px) fit-content(200px) 1fr", align_items="start", **GW), stack(0), stack(0), n(st())))
case("grid-minmax-auto-intrinsic", n(G(grid_template_columns="minmax(auto, 100px) minmax(min-content, 1fr) 50px", align_items="start", width="250px"), stack(0), stack(30), stack(0)))
case("grid-column-flow-auto-size", n(G(grid_auto_flow="column", grid_template_rows="auto auto", padding="4px"), leaf(50, 20), leaf(70, 25), leaf(30, 40)))
case("grid-rows-span-measured", n(G(grid_template_columns="100px 100px", width="200px"), leaf(30, 100, grid_row="span 2"), leaf(30, 20), leaf(30, 30)))
case("grid-absolute-static", n(G(grid_template_columns="repeat(2, 100px)", grid_template_rows="repeat(2, 50px)", justify_items="center", padding="10px", **GW), n(st()), box(40, 20, position="absolute"), box(40, 20, position="absolute", grid_column="2", grid_row="2", align_self="end")))
case("grid-max-width-stretch", n(G(grid_template_columns="200px 200px", grid_auto_rows="60px", **GW), n(st(max_width="120px")), n(st(max_width="50%", max_height="30px")), n(st(min_width="250px"))))
case("grid-stretch-negative", n(G(grid_template_columns="repeat(3, minmax(150px, auto))", **GW), *cells(3)))
case("grid-percent-height-item", n(G(grid_template_columns="100px 100px", width="200px"), n(st(height="50%")), leaf(30, 60)))
case("grid-baseline-in-flex", n(dict(R, **{"align-items": "baseline"}), n(G(grid_template_columns="40px 40px", padding_top="6px"), leaf(30, 15), leaf(30, 25)), leaf(40, 30), leaf(40, 10)))
case("grid-basis-content-stack", n(R, n(st(flex_basis="content", width="30px", flex_wrap="wrap"), *[leaf(40, 10) for _ in range(3)]), box(50, 20)))
case("grid-auto-flow-dense-fixed", n(G(grid_template_columns="repeat(4, 50px)", grid_auto_rows="25px", grid_auto_flow="dense", **GW), n(st(grid_column="span 3")), n(st(grid_column="span 2")), n(st(grid_column="4")), n(st()), n(st(grid_column="2 / span 3"))))
case("grid-implicit-auto-measured", n(G(grid_template_columns="60px", grid_auto_columns="auto", grid_auto_rows="minmax(20px, auto)", justify_content="start", **GW), leaf(30, 10, grid_column="2"), leaf(80, 35, grid_column="3", grid_row="2"), leaf(20, 10)))

# A percentage height inside a row whose own height comes from its content: the row's height is
# no basis, so the item sizes as auto, and not being auto it is not stretched; a stretched row,
# or one with a definite flex basis, is a basis.
def pct_row(**kw):
    return n(st(**kw), n(st(width="50px", height="50%"), leaf(30, 20)), leaf(40, 60))


case("percent-height-row-in-column", n(st(width="400px", flex_direction="column"), pct_row(), leaf(20, 100)))
case("percent-height-row-in-column-basis", n(st(width="400px", flex_direction="column"), pct_row(flex_basis="80px"), leaf(20, 100)))
case("percent-height-row-in-row-start", n(st(width="400px", align_items="flex-start"), pct_row(), leaf(20, 100)))
case("percent-height-row-in-row-stretch", n(st(width="400px", align_items="stretch"), pct_row(), leaf(20, 100)))
case("percent-height-row-in-block", n(st(display="block", width="400px"), pct_row(), leaf(20, 100)))


def to_html(case_input):
    counter = [0]

    def node_html(d, root=False):
        i = counter[0]
        counter[0] += 1
        style = {"display": "flex", "box-sizing": "border-box", "border-style": "solid",
                 "border-width": "0px", "border-color": "transparent", "min-width": "auto",
                 "position": "relative",
                 "min-height": "auto"}
        if root:
            style.update({"position": "absolute", "left": "0px", "top": "0px"})
        for k, v in d.get("style", {}).items():
            if k == "grid-template-areas":
                style[k] = " ".join(f'"{r}"' for r in v)
                continue
            style[k] = f"{v}px" if isinstance(v, (int, float)) and k not in (
                "flex-grow", "flex-shrink", "aspect-ratio", "order") else str(v)
        css = ";".join(f"{k}:{v}" for k, v in style.items())
        inner = ""
        if "measure" in d:
            w, h = d["measure"]
            inner = f'<div style="flex:none;width:{w}px;height:{h}px;align-self:flex-start;margin:0"></div>'
        for c in d.get("children", []):
            inner += node_html(c)
        return f'<div data-i="{i}" style="{html.escape(css)}">{inner}</div>'

    vw, vh = case_input["viewport"]
    body = node_html(case_input["root"], root=True)
    return f"""<!doctype html><html><head><style>body{{margin:0}}</style></head><body>
<div id="vp" style="position:relative;width:{vw}px;height:{vh}px">{body}</div>
<pre id="out"></pre>
<script>
const vp = document.getElementById('vp').getBoundingClientRect();
const els = Array.from(document.querySelectorAll('[data-i]'));
els.sort((a, b) => a.dataset.i - b.dataset.i);
const rects = els.map(e => {{ const r = e.getBoundingClientRect();
  return [r.left - vp.left, r.top - vp.top, r.width, r.height]; }});
document.getElementById('out').textContent = 'RECTS' + JSON.stringify(rects) + 'END';
</script></body></html>"""


def measure(html_text, chromium):
    with tempfile.TemporaryDirectory() as tmp:
        page = os.path.join(tmp, "case.html")
        with open(page, "w") as f:
            f.write(html_text)
        profile = os.path.join(tmp, "profile")
        out = subprocess.run(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-first-run", f"--user-data-dir={profile}", "--dump-dom", "file://" + page],
            capture_output=True, text=True, timeout=120)
        m = re.search(r"RECTS(.*?)END", out.stdout)
        if not m:
            sys.exit(f"chromium gave no rectangles:\n{out.stderr}")
        return json.loads(m.group(1))


def main():
    chromium = shutil.which("chromium")
    if not chromium:
        sys.exit("chromium not found")
    os.makedirs(OUT, exist_ok=True)
    # With case names as arguments only those cases are measured again.
    only = set(sys.argv[1:])
    for f in os.listdir(OUT):
        if f.endswith(".json") and (not only or f.split("-", 1)[1][:-5] in only):
            os.remove(os.path.join(OUT, f))
    def one(i):
        name, c = CASES[i]
        c = dict(c)
        c["chromium"] = measure(to_html(c), chromium)
        with open(os.path.join(OUT, f"{i:03d}-{name}.json"), "w") as f:
            json.dump(c, f, indent=1)
            f.write("\n")

    todo = [i for i in range(len(CASES)) if not only or CASES[i][0] in only]
    with concurrent.futures.ThreadPoolExecutor(max_workers=6) as pool:
        list(pool.map(one, todo))
    print(f"{len(todo)} casos")


if __name__ == "__main__":
    main()

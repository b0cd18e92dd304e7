"""The pieces of the partner pages and the capsule machine, after docs/art-style.md: gold and navy
on cream, navy outlines, gloss caps, blurred drop shadows; label and title words in the house
lettering."""

GOLD = ('#fff6b8', '#f7db46', '#e39a1e')
BLUE = ('#bff0ff', '#3aa8ff', '#1a63cc')
NAVY = '#022d67'
DEEP = '#011a3d'

# Quality rims by star rank: light, middle, dark, and the tint of the field behind the portrait.
QUALITY = {
    'hb_bai': (('#ffffff', '#e8eef6', '#aebccd'), '#f4f7fb'),
    'hb_lv': (('#e4ffc8', '#6fd657', '#2f9a3c'), '#eefbe2'),
    'hb_lan': (('#d6f4ff', '#3aa8ff', '#1a63cc'), '#e6f4ff'),
    'hb_zi': (('#f1dcff', '#b46ff0', '#6a2fb8'), '#f5ecff'),
    'hb_jin': (('#fff6b8', '#f7db46', '#e39a1e'), '#fff8e0'),
}


def _grad(gid, stops, y0, y1, x0=0, x1=0):
    s = ''.join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in zip((0, 0.5, 1), stops))
    return (f'<linearGradient id="{gid}" x1="{x0}" y1="{y0}" x2="{x1}" y2="{y1}" '
            f'gradientUnits="userSpaceOnUse">{s}</linearGradient>')


def _blur(fid, dev):
    return (f'<filter id="{fid}" x="-20%" y="-20%" width="140%" height="150%">'
            f'<feGaussianBlur stdDeviation="{dev}"/></filter>')


def svg(w, h, comment, defs, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n  <!-- {comment} -->\n'
            f'  <defs>{defs}</defs>\n{body}\n</svg>\n')


def lettering(text, w, h, size, spacing, comment, baseline=None):
    """Cream words with a gold rim, a navy outline and a soft shadow (button labels, titles)."""
    base = baseline if baseline is not None else h / 2 + size * 0.36
    top, bottom = base - size * 0.82, base + size * 0.1
    navy = 8 if size <= 32 else 9.7
    rim = 4.2 if size <= 32 else 5.1
    defs = (_grad('fill', ('#ffffff', '#fffbea', '#ffe79a'), top, bottom)
            + _grad('rim', ('#fff6b8', '#f7db46', '#e49a1c'), top - 2, bottom + 2)
            + '<filter id="soft" x="-10%" y="-30%" width="120%" height="160%"><feGaussianBlur stdDeviation="1.2"/></filter>'
            + f'<text id="t" x="{w / 2}" y="{base:.1f}" text-anchor="middle" font-family="WenQuanYi Micro Hei" '
            f'font-size="{size}" font-weight="bold" letter-spacing="{spacing}">{text}</text>')
    body = (f'<use xlink:href="#t" transform="translate(0 2.5)" fill="{DEEP}" stroke="{DEEP}" stroke-width="{navy + 0.5}" '
            f'stroke-linejoin="round" opacity="0.45" filter="url(#soft)"/>'
            f'<use xlink:href="#t" fill="{NAVY}" stroke="{NAVY}" stroke-width="{navy}" stroke-linejoin="round"/>'
            f'<use xlink:href="#t" fill="none" stroke="url(#rim)" stroke-width="{rim}" stroke-linejoin="round"/>'
            f'<use xlink:href="#t" fill="url(#fill)" stroke="url(#fill)" stroke-width="0.8" stroke-linejoin="round"/>')
    return svg(w, h, comment, defs, body)


def label(text):
    """A button label, 130 x 44 (four characters get a smaller size)."""
    n = len(text)
    size, spacing = {2: (30, 3), 3: (29, 1), 4: (25, 0)}.get(n, (22, 0))
    return lettering(text, 130, 44, size, spacing, f'Button label "{text}".')


def title(text):
    """Title words laid over the ribbon ty_biaoti, 250 x 64."""
    size = 42 if len(text) <= 4 else 36
    return lettering(text, 250, 64, size, 4, f'Title words "{text}" in the house lettering.')


def quality_frame(name):
    """A 150 x 150 frame behind a portrait: the rank's rim around a softly lit field."""
    rim, field = QUALITY[name]
    defs = (_grad('rim', rim, 4, 146) + _blur('sh', 2.4)
            + f'<radialGradient id="field" cx="0.5" cy="0.42" r="0.62"><stop offset="0" stop-color="#ffffff"/>'
            f'<stop offset="0.65" stop-color="{field}"/><stop offset="1" stop-color="{rim[1]}" stop-opacity="0.55"/></radialGradient>'
            '<linearGradient id="gloss" x1="0" y1="12" x2="0" y2="70" gradientUnits="userSpaceOnUse">'
            '<stop offset="0" stop-color="#ffffff" stop-opacity="0.7"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/></linearGradient>')
    gems = ''.join(f'<path d="M {x} {y - 6} L {x + 5} {y} L {x} {y + 6} L {x - 5} {y} Z" fill="{BLUE[1]}" stroke="{NAVY}" '
                   f'stroke-width="1.5" stroke-linejoin="round"/>' for x, y in ((14, 14), (136, 14), (14, 134), (136, 134)))
    body = (f'<rect x="5" y="8" width="140" height="140" rx="24" fill="{DEEP}" opacity="0.35" filter="url(#sh)"/>'
            f'<rect x="4" y="4" width="142" height="142" rx="24" fill="url(#rim)" stroke="{NAVY}" stroke-width="3"/>'
            '<rect x="6.5" y="6.5" width="137" height="137" rx="21.5" fill="none" stroke="#ffffff" stroke-opacity="0.6" stroke-width="1.6"/>'
            f'<rect x="14" y="14" width="122" height="122" rx="15" fill="#c8891c" opacity="0.55"/>'
            f'<rect x="16" y="16" width="118" height="118" rx="13" fill="url(#field)"/>'
            f'<rect x="16" y="16" width="118" height="118" rx="13" fill="none" stroke="{NAVY}" stroke-opacity="0.25" stroke-width="2"/>'
            '<path d="M 20 30 Q 22 18 34 18 H 116 Q 128 18 130 30 Q 75 44 20 30 Z" fill="url(#gloss)"/>' + gems)
    return svg(150, 150, f'Quality frame {name}: rank rim around the portrait field.', defs, body)


def star():
    defs = _grad('g', GOLD, 2, 26) + _blur('sh', 1)
    pts = []
    import math
    for i in range(10):
        r = 12 if i % 2 == 0 else 5.2
        a = math.radians(-90 + 36 * i)
        pts.append(f'{14 + r * math.cos(a):.2f} {14.5 + r * math.sin(a):.2f}')
    d = 'M ' + ' L '.join(pts) + ' Z'
    body = (f'<path d="{d}" fill="{DEEP}" opacity="0.4" filter="url(#sh)" transform="translate(0 1.5)"/>'
            f'<path d="{d}" fill="url(#g)" stroke="{NAVY}" stroke-width="2" stroke-linejoin="round"/>'
            '<circle cx="11" cy="10" r="1.8" fill="#ffffff" opacity="0.9"/>')
    return svg(28, 28, 'Rank star.', defs, body)


def round_button(kind):
    """Small round buttons: the cancel cross (red) and the choose plus (blue, dashed ring)."""
    if kind == 'cancel':
        defs = _grad('b', ('#ffd0c4', '#ff5a1f', '#c2300e'), 4, 48) + _blur('sh', 1.6)
        body = (f'<circle cx="26" cy="28" r="21" fill="{DEEP}" opacity="0.35" filter="url(#sh)"/>'
                f'<circle cx="26" cy="26" r="21" fill="url(#b)" stroke="{NAVY}" stroke-width="2.5"/>'
                '<path d="M 12 20 A 15 15 0 0 1 40 20 Q 26 26 12 20 Z" fill="#ffffff" opacity="0.55"/>'
                f'<path d="M 18 18 L 34 34 M 34 18 L 18 34" stroke="{NAVY}" stroke-width="7" stroke-linecap="round"/>'
                '<path d="M 18 18 L 34 34 M 34 18 L 18 34" stroke="#ffffff" stroke-width="3.6" stroke-linecap="round"/>')
        return svg(52, 52, 'Cancel cross: empties a battle slot.', defs, body)
    defs = (_grad('b', BLUE, 10, 110) + _blur('sh', 2.5)
            + '<radialGradient id="in" cx="0.5" cy="0.45" r="0.55"><stop offset="0" stop-color="#ffffff"/>'
              '<stop offset="1" stop-color="#d7efff"/></radialGradient>')
    body = (f'<circle cx="60" cy="63" r="54" fill="{DEEP}" opacity="0.25" filter="url(#sh)"/>'
            f'<circle cx="60" cy="60" r="54" fill="url(#in)" stroke="{NAVY}" stroke-width="3"/>'
            f'<circle cx="60" cy="60" r="46" fill="none" stroke="{BLUE[2]}" stroke-width="3" stroke-dasharray="9 7" stroke-linecap="round"/>'
            f'<circle cx="60" cy="60" r="26" fill="url(#b)" stroke="{NAVY}" stroke-width="2.5"/>'
            f'<path d="M 60 47 V 73 M 47 60 H 73" stroke="{NAVY}" stroke-width="9" stroke-linecap="round"/>'
            '<path d="M 60 47 V 73 M 47 60 H 73" stroke="#ffffff" stroke-width="5" stroke-linecap="round"/>'
            '<ellipse cx="50" cy="45" rx="6" ry="3" fill="#ffffff" opacity="0.8" transform="rotate(-30 50 45)"/>')
    return svg(120, 120, 'Choose plus: an empty battle slot.', defs, body)


def pill(w, h, comment, stops=None):
    """A navy plate with a gold rim (levels, counters)."""
    r = h / 2
    defs = _grad('rim', GOLD, 0, h) + _grad('f', ('#3b5fb0', '#22428f', '#142d6a'), 4, h - 4) + _blur('sh', 1.4)
    body = (f'<rect x="2" y="4" width="{w - 4}" height="{h - 5}" rx="{r - 2}" fill="{DEEP}" opacity="0.35" filter="url(#sh)"/>'
            f'<rect x="1.5" y="1.5" width="{w - 3}" height="{h - 5}" rx="{r - 2}" fill="url(#rim)" stroke="{NAVY}" stroke-width="2.5"/>'
            f'<rect x="5" y="5" width="{w - 10}" height="{h - 12}" rx="{r - 6}" fill="url(#f)"/>'
            f'<rect x="9" y="7" width="{w - 18}" height="{(h - 12) * 0.4:.1f}" rx="{(h - 12) * 0.2:.1f}" fill="#ffffff" opacity="0.18"/>')
    return svg(w, h, comment, defs, body)


def badge(text, stops):
    defs = _grad('b', stops, 3, 41) + _blur('sh', 1.2)
    body = (f'<circle cx="22" cy="24" r="18" fill="{DEEP}" opacity="0.35" filter="url(#sh)"/>'
            f'<circle cx="22" cy="22" r="18" fill="url(#b)" stroke="{NAVY}" stroke-width="2.5"/>'
            '<path d="M 10 17 A 13 13 0 0 1 34 17 Q 22 22 10 17 Z" fill="#ffffff" opacity="0.5"/>'
            f'<text x="22" y="30" text-anchor="middle" font-family="WenQuanYi Micro Hei" font-size="22" font-weight="bold" '
            f'fill="#ffffff" stroke="{NAVY}" stroke-width="4" paint-order="stroke" stroke-linejoin="round">{text}</text>')
    return svg(44, 44, f'Slot badge "{text}".', defs, body)


def tab(active):
    stops = GOLD if active else ('#e4f4ff', '#9ccdf2', '#5f93c9')
    defs = _grad('b', stops, 4, 60) + _blur('sh', 1.6)
    body = (f'<path d="M 6 62 V 24 Q 6 6 24 6 H 156 Q 174 6 174 24 V 62 Z" fill="{DEEP}" opacity="0.3" filter="url(#sh)"/>'
            f'<path d="M 4 60 V 22 Q 4 4 22 4 H 158 Q 176 4 176 22 V 60 Z" fill="url(#b)" stroke="{NAVY}" stroke-width="2.5" stroke-linejoin="round"/>'
            '<path d="M 14 22 Q 16 11 26 11 H 154 Q 164 11 166 22 Q 90 30 14 22 Z" fill="#ffffff" opacity="0.5"/>')
    return svg(180, 64, 'Page tab, ' + ('chosen' if active else 'not chosen') + '.', defs, body)


def arrow():
    defs = _grad('g', GOLD, 4, 76) + _blur('sh', 1.6)
    d = 'M 40 8 L 12 40 L 40 72 L 50 62 L 31 40 L 50 18 Z'
    body = (f'<path d="{d}" fill="{DEEP}" opacity="0.35" filter="url(#sh)" transform="translate(1 3)"/>'
            f'<path d="{d}" fill="url(#g)" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
            '<path d="M 38 15 L 18 40" stroke="#ffffff" stroke-opacity="0.6" stroke-width="2" stroke-linecap="round"/>')
    return svg(60, 80, 'Page arrow (points left; the next arrow is the same picture mirrored).', defs, body)


def coin_button():
    """The upgrade button: a gold candy with a coin; the price is a text laid over it."""
    defs = (_grad('body', ('#fff7a8', '#f7db46', '#f2a51c'), 4, 68) + _blur('shadow', 2)
            + '<linearGradient id="gloss" x1="0" y1="7" x2="0" y2="36" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#ffffff" stop-opacity="0.9"/><stop offset="1" stop-color="#ffffff" stop-opacity="0.08"/></linearGradient>'
            + _grad('coin', ('#fff6b8', '#ffc93a', '#d98a10'), 22, 58))
    body = ('<rect x="5" y="10" width="190" height="66" rx="31" fill="#011a3d" opacity="0.35" filter="url(#shadow)"/>'
            f'<rect x="4" y="8" width="192" height="66" rx="31" fill="#b86a0c" stroke="{NAVY}" stroke-width="3"/>'
            f'<rect x="4" y="3" width="192" height="64" rx="31" fill="url(#body)" stroke="{NAVY}" stroke-width="3"/>'
            '<path d="M 34 8 H 166 A 24 24 0 0 1 188 26 Q 100 40 12 26 A 24 24 0 0 1 34 8 Z" fill="url(#gloss)"/>'
            f'<circle cx="42" cy="38" r="17" fill="url(#coin)" stroke="{NAVY}" stroke-width="2.5"/>'
            f'<circle cx="42" cy="38" r="11" fill="none" stroke="#b86a0c" stroke-width="2"/>'
            f'<text x="42" y="45" text-anchor="middle" font-family="WenQuanYi Micro Hei" font-size="18" font-weight="bold" fill="#b86a0c">金</text>'
            '<ellipse cx="30" cy="17" rx="7" ry="3.2" fill="#ffffff" transform="rotate(-20 30 17)"/>')
    return svg(200, 80, 'Upgrade button: gold candy with a coin, the price laid over it.', defs, body)


def skill_frame():
    defs = _grad('rim', GOLD, 2, 86) + _blur('sh', 1.6)
    body = (f'<rect x="4" y="7" width="80" height="80" rx="16" fill="{DEEP}" opacity="0.35" filter="url(#sh)"/>'
            f'<rect x="3" y="3" width="82" height="82" rx="16" fill="url(#rim)" stroke="{NAVY}" stroke-width="2.5"/>'
            f'<rect x="10" y="10" width="68" height="68" rx="10" fill="#fff8e6" stroke="{NAVY}" stroke-opacity="0.3" stroke-width="1.5"/>')
    return svg(88, 88, 'Frame of the skill icon.', defs, body)


def check_box(ticked):
    """The sale check box (44 x 44) and its tick, drawn over it."""
    if ticked:
        defs = _grad('g', ('#e4ffc8', '#4ccf4c', '#2f9a3c'), 6, 40)
        d = 'M 8 22 L 18 33 L 38 9'
        body = (f'<path d="{d}" fill="none" stroke="{NAVY}" stroke-width="10" stroke-linecap="round" stroke-linejoin="round"/>'
                f'<path d="{d}" fill="none" stroke="url(#g)" stroke-width="5.5" stroke-linecap="round" stroke-linejoin="round"/>')
        return svg(44, 44, 'Tick of the sale check box.', defs, body)
    defs = _blur('sh', 1.2)
    body = (f'<rect x="4" y="6" width="36" height="36" rx="9" fill="{DEEP}" opacity="0.3" filter="url(#sh)"/>'
            f'<rect x="4" y="4" width="36" height="36" rx="9" fill="#fffdf4" stroke="{NAVY}" stroke-width="2.5"/>'
            f'<rect x="8" y="8" width="28" height="28" rx="6" fill="none" stroke="{NAVY}" stroke-opacity="0.2" stroke-width="1.5"/>')
    return svg(44, 44, 'Sale check box.', defs, body)

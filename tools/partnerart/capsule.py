"""The capsule machine (扭蛋机): its glass dome full of capsules, its base with the coin slot and
crank, the draw panels' capsule pictures, and the pieces of the capsule animation."""
import math
import random

from pieces import BLUE, DEEP, GOLD, NAVY, _blur, _grad, svg

# Capsule tops: (light, middle, dark).
TOPS = [('#ffd0dc', '#ff6f9a', '#c8306a'), ('#d6f4ff', '#3aa8ff', '#1a63cc'), ('#e4ffc8', '#6fd657', '#2f9a3c'),
        ('#fff6b8', '#f7db46', '#e39a1e'), ('#f1dcff', '#b46ff0', '#6a2fb8'), ('#ffe0c8', '#ff8a3a', '#d0501a')]
BOTTOM = ('#ffffff', '#f3f6fb', '#c9d3e2')


def _capsule(cx, cy, r, tilt, top, gid):
    """A whole capsule: coloured top half, white bottom half, a seam and a gloss."""
    return (f'<g transform="translate({cx:.1f} {cy:.1f}) rotate({tilt:.0f})">'
            f'<circle r="{r}" cx="0" cy="{r * 0.12:.1f}" fill="{DEEP}" opacity="0.25"/>'
            f'<path d="M {-r} 0 A {r} {r} 0 0 1 {r} 0 Z" fill="url(#{gid}t)" stroke="{NAVY}" stroke-width="2"/>'
            f'<path d="M {-r} 0 A {r} {r} 0 0 0 {r} 0 Z" fill="url(#bot)" stroke="{NAVY}" stroke-width="2"/>'
            f'<path d="M {-r} 0 H {r}" stroke="{NAVY}" stroke-width="2.4"/>'
            f'<ellipse cx="{-r * 0.35:.1f}" cy="{-r * 0.5:.1f}" rx="{r * 0.28:.1f}" ry="{r * 0.14:.1f}" fill="#ffffff" opacity="0.8" '
            f'transform="rotate(-30 {-r * 0.35:.1f} {-r * 0.5:.1f})"/></g>')


def _capsule_defs():
    def grad(gid, stops):
        return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
                + ''.join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in zip((0, 0.5, 1), stops)) + '</linearGradient>')
    return grad('bot', BOTTOM) + ''.join(grad(f'c{i}t', t) for i, t in enumerate(TOPS))


def dome():
    """The glass dome (img_boliban), 420 x 380: capsules heaped inside, glass highlights."""
    rnd = random.Random(7)
    caps = []
    # Rows of capsules from the bottom of the dome up, each row a little narrower.
    for row, (y, half, n) in enumerate([(318, 150, 6), (278, 140, 6), (240, 128, 5), (204, 108, 5), (172, 80, 4)]):
        for k in range(n):
            x = 210 - half + (2 * half) * (k + 0.5) / n + rnd.uniform(-6, 6)
            caps.append(_capsule(x, y + rnd.uniform(-5, 5), 27, rnd.uniform(-40, 40), None, f'c{(row * 2 + k) % len(TOPS)}'))
    defs = (_capsule_defs() + _blur('sh', 4)
            + '<radialGradient id="glass" cx="0.42" cy="0.35" r="0.7"><stop offset="0" stop-color="#ffffff" stop-opacity="0.35"/>'
              '<stop offset="0.7" stop-color="#bfe9ff" stop-opacity="0.22"/><stop offset="1" stop-color="#62b5ea" stop-opacity="0.45"/></radialGradient>'
            + '<clipPath id="in"><path d="M 30 350 V 190 A 180 170 0 0 1 390 190 V 350 Z"/></clipPath>'
            + _grad('ring', GOLD, 340, 380))
    body = (f'<path d="M 24 356 V 190 A 186 176 0 0 1 396 190 V 356 Z" fill="{DEEP}" opacity="0.3" filter="url(#sh)"/>'
            '<path d="M 30 350 V 190 A 180 170 0 0 1 390 190 V 350 Z" fill="#e9f7ff" opacity="0.55"/>'
            f'<g clip-path="url(#in)">{"".join(caps)}</g>'
            f'<path d="M 30 350 V 190 A 180 170 0 0 1 390 190 V 350 Z" fill="url(#glass)" stroke="{NAVY}" stroke-width="3.5"/>'
            '<path d="M 70 200 A 140 130 0 0 1 170 70" fill="none" stroke="#ffffff" stroke-width="12" stroke-linecap="round" opacity="0.7"/>'
            '<path d="M 70 250 V 230" stroke="#ffffff" stroke-width="10" stroke-linecap="round" opacity="0.55"/>'
            '<path d="M 330 120 A 140 130 0 0 1 352 170" fill="none" stroke="#ffffff" stroke-width="6" stroke-linecap="round" opacity="0.5"/>'
            f'<rect x="14" y="340" width="392" height="34" rx="17" fill="url(#ring)" stroke="{NAVY}" stroke-width="3"/>'
            '<rect x="24" y="344" width="372" height="9" rx="4.5" fill="#ffffff" opacity="0.45"/>'
            f'<circle cx="210" cy="14" r="11" fill="url(#ring)" stroke="{NAVY}" stroke-width="3"/>')
    return svg(420, 380, 'Glass dome of the capsule machine, full of capsules.', defs, body)


def base():
    """The machine's body under the dome, 460 x 230: red enamel, gold bands, coin slot, crank, chute."""
    defs = (_grad('red', ('#ff9a8a', '#f0463a', '#a8201f'), 0, 230) + _grad('gold', GOLD, 0, 40) + _blur('sh', 4)
            + _grad('knob', BLUE, 60, 160) + '<radialGradient id="hole" cx="0.5" cy="0.4" r="0.6"><stop offset="0" stop-color="#3a1424"/><stop offset="1" stop-color="#12060c"/></radialGradient>')
    body = (f'<path d="M 24 10 H 436 L 416 222 H 44 Z" fill="{DEEP}" opacity="0.35" filter="url(#sh)" transform="translate(0 6)"/>'
            f'<path d="M 24 6 H 436 L 416 218 H 44 Z" fill="url(#red)" stroke="{NAVY}" stroke-width="3.5" stroke-linejoin="round"/>'
            '<path d="M 34 14 H 426 L 422 60 Q 230 80 38 60 Z" fill="#ffffff" opacity="0.22"/>'
            f'<rect x="20" y="2" width="420" height="26" rx="12" fill="url(#gold)" stroke="{NAVY}" stroke-width="3"/>'
            f'<rect x="40" y="196" width="380" height="24" rx="11" fill="url(#gold)" stroke="{NAVY}" stroke-width="3"/>'
            # coin slot
            f'<rect x="74" y="66" width="64" height="84" rx="14" fill="url(#gold)" stroke="{NAVY}" stroke-width="3"/>'
            f'<rect x="100" y="80" width="12" height="44" rx="6" fill="#3a1424" stroke="{NAVY}" stroke-width="2"/>'
            # crank
            f'<circle cx="230" cy="112" r="50" fill="url(#gold)" stroke="{NAVY}" stroke-width="3.5"/>'
            f'<circle cx="230" cy="112" r="38" fill="#fff3c4" stroke="#c8891c" stroke-width="2"/>'
            f'<rect x="190" y="102" width="80" height="20" rx="10" fill="url(#knob)" stroke="{NAVY}" stroke-width="3"/>'
            f'<circle cx="230" cy="112" r="10" fill="url(#gold)" stroke="{NAVY}" stroke-width="2.5"/>'
            # chute
            f'<path d="M 318 86 H 398 Q 404 86 404 92 V 168 H 312 V 92 Q 312 86 318 86 Z" fill="url(#gold)" stroke="{NAVY}" stroke-width="3"/>'
            f'<path d="M 324 100 H 392 V 160 H 324 Z" fill="url(#hole)" stroke="{NAVY}" stroke-width="2"/>'
            '<path d="M 326 104 Q 358 96 390 104" fill="none" stroke="#ffffff" stroke-width="3" opacity="0.35"/>'
            + ''.join(f'<circle cx="{x}" cy="{y}" r="4" fill="#fff6b8" stroke="{NAVY}" stroke-width="1.5"/>'
                      for x, y in ((60, 40), (400, 40), (66, 180), (394, 180))))
    return svg(460, 230, 'Body of the capsule machine: coin slot, crank and chute.', defs, body)


def icon(kind):
    """The picture of a draw panel: a gold capsule (gold draw), a blue one (diamond draw), five."""
    if kind == 'five':
        defs = _capsule_defs() + _blur('sh', 2)
        caps = [(36, 66, 0, 'c0'), (75, 56, -15, 'c1'), (114, 66, 10, 'c4'), (55, 36, 20, 'c2'), (96, 32, -25, 'c3')]
        body = (f'<ellipse cx="75" cy="86" rx="62" ry="6" fill="{DEEP}" opacity="0.3" filter="url(#sh)"/>'
                + ''.join(_capsule(x, y, 22, t, None, g) for x, y, t, g in caps))
        return svg(150, 96, 'Five capsules: the five-in-a-row draw.', defs, body)
    top = 'c3' if kind == 'gold' else 'c1'
    defs = _capsule_defs() + _blur('sh', 2) + '<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#fff3b0" stop-opacity="0.9"/><stop offset="1" stop-color="#fff3b0" stop-opacity="0"/></radialGradient>'
    body = (f'<circle cx="60" cy="46" r="44" fill="url(#glow)"/>'
            f'<ellipse cx="60" cy="86" rx="34" ry="5" fill="{DEEP}" opacity="0.3" filter="url(#sh)"/>'
            + _capsule(60, 48, 32, -20, None, top))
    return svg(120, 96, f'A capsule: the {kind} draw.', defs, body)


def half(which):
    """The halves of the capsule of the animation, 110 x 58 each (the seam on the long edge)."""
    if which == 'top':
        defs = _grad('t', TOPS[0], 0, 58) + _blur('sh', 1.5)
        body = (f'<path d="M 4 56 A 51 51 0 0 1 106 56 Z" fill="url(#t)" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
                '<path d="M 4 56 H 106" stroke="#a8205a" stroke-width="4"/>'
                '<ellipse cx="36" cy="24" rx="16" ry="7" fill="#ffffff" opacity="0.85" transform="rotate(-28 36 24)"/>'
                '<circle cx="54" cy="14" r="3" fill="#ffffff"/>')
        return svg(110, 60, 'Top half of the capsule (animation).', defs, body)
    defs = _grad('b', BOTTOM, 0, 58)
    body = (f'<path d="M 4 2 A 51 51 0 0 0 106 2 Z" fill="url(#b)" stroke="{NAVY}" stroke-width="3" stroke-linejoin="round"/>'
            '<path d="M 4 2 H 106" stroke="#9aa8bc" stroke-width="4"/>'
            '<path d="M 20 22 Q 55 44 90 22" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round" opacity="0.8"/>')
    return svg(110, 60, 'Bottom half of the capsule (animation).', defs, body)


def burst():
    """The light that bursts out of the opening capsule, 320 x 320, drawn for additive blending."""
    rays = []
    for i in range(14):
        a = math.radians(i * 360 / 14)
        b1, b2 = a - 0.09, a + 0.09
        rays.append(f'<path d="M 160 160 L {160 + 158 * math.cos(b1):.1f} {160 + 158 * math.sin(b1):.1f} '
                    f'L {160 + 158 * math.cos(b2):.1f} {160 + 158 * math.sin(b2):.1f} Z" fill="url(#ray)"/>')
    defs = ('<radialGradient id="ray" cx="160" cy="160" r="160" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#ffffff" stop-opacity="0.95"/>'
            '<stop offset="1" stop-color="#fff3b0" stop-opacity="0"/></radialGradient>'
            '<radialGradient id="core" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#ffffff" stop-opacity="1"/>'
            '<stop offset="0.4" stop-color="#fff6c0" stop-opacity="0.85"/><stop offset="1" stop-color="#fff3b0" stop-opacity="0"/></radialGradient>'
            + _blur('bl', 3))
    body = f'<g filter="url(#bl)">{"".join(rays)}</g><circle cx="160" cy="160" r="110" fill="url(#core)"/>'
    return svg(320, 320, 'Burst of light from the opening capsule (additive).', defs, body)


def sparkle():
    defs = ('<radialGradient id="g" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#ffffff"/>'
            '<stop offset="1" stop-color="#fff3b0" stop-opacity="0"/></radialGradient>')
    body = ('<circle cx="24" cy="24" r="14" fill="url(#g)"/>'
            '<path d="M 24 2 Q 26.5 21.5 46 24 Q 26.5 26.5 24 46 Q 21.5 26.5 2 24 Q 21.5 21.5 24 2 Z" fill="#ffffff" opacity="0.95"/>')
    return svg(48, 48, 'Four-point sparkle (additive).', defs, body)

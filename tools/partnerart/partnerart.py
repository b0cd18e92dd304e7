#!/usr/bin/env python3
"""Writes the art of the partner pages into content/art: the partner portraits (UI/ui_tusu2), the
partner pages' pieces (UI/UI_huoban) and the capsule machine's (UI/ui_niudan).

    tools/partnerart/partnerart.py          # from the repository root
"""
import json
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import capsule  # noqa: E402
import layouts  # noqa: E402
import pieces  # noqa: E402
import portraits  # noqa: E402

REPO = Path(__file__).resolve().parents[2]


def write(rel, text):
    path = REPO / 'content/art/sheets' / rel
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text)


# Button labels and title words of the partner pages (sheet UI/UI_huoban) and the capsule
# machine (UI/ui_niudan): frame name, words.
LABELS = {
    'UI/UI_huoban': [('wenzi_beibao', '背包'), ('wenzi_chouhuoban', '抽伙伴'), ('wenzi_chuzhan', '出战'),
                     ('wenzi_chushou', '出售'), ('wenzi_xiuxi', '休息'), ('wenzi_zuochuzhan', '左侧出战'),
                     ('wenzi_youchuzhan', '右侧出战'), ('wenzi_yijianmanji', '一键满级'),
                     ('wenzi_quedingchushou', '确定出售')],
    'UI/ui_niudan': [('wenzi_jinbichou', '金币抽'), ('wenzi_zuanshichou', '钻石抽'), ('wenzi_wulianchou', '五连抽'),
                     ('wenzi_zailaiyici', '再来一次')],
}
TITLES = {
    'UI/UI_huoban': [('wz_huobanzhenrong', '伙伴阵容'), ('wz_kongxianhuoban', '空闲伙伴'), ('wz_huobanbeibao', '伙伴背包'),
                     ('wz_huobantujian', '伙伴图鉴'), ('wz_huobanxiangqing', '伙伴详情')],
    'UI/ui_niudan': [('wz_chouquhuoban', '抽取伙伴'), ('wz_chouqujieguo', '抽取结果')],
}


PARTICLE = {
    # Soft motes drifting up around the revealed partner (additive).
    'maxParticles': 40, 'duration': -1, 'emissionRate': 14, 'emitterType': 0, 'angle': 90, 'angleVariance': 40,
    'speed': 60, 'speedVariance': 30, 'gravityx': 0, 'gravityy': 10, 'particleLifespan': 2.4,
    'particleLifespanVariance': 0.8, 'startParticleSize': 26, 'startParticleSizeVariance': 10, 'finishParticleSize': 6,
    'startColorRed': 1, 'startColorGreen': 0.97, 'startColorBlue': 0.75, 'startColorAlpha': 0.9,
    'startColorVarianceBlue': 0.2, 'finishColorRed': 1, 'finishColorGreen': 0.85, 'finishColorBlue': 0.4,
    'finishColorAlpha': 0, 'sourcePositionVariancex': 170, 'sourcePositionVariancey': 140, 'rotationStart': 0,
    'rotationStartVariance': 180, 'rotationEnd': 90, 'blendFuncSource': 770, 'blendFuncDestination': 1,
    'textureFileName': 'guanglizi.png',  # beside the description, like the other particles
}


def plist(values):
    rows = []
    for k, v in values.items():
        kind = 'string' if isinstance(v, str) else 'integer' if isinstance(v, int) else 'real'
        rows.append(f'    <key>{k}</key>\n    <{kind}>{v}</{kind}>')
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
            '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0">\n<dict>\n'
            + '\n'.join(rows) + '\n</dict>\n</plist>\n')


def main():
    for rel, make in layouts.ALL.items():
        (REPO / 'content' / rel).write_text(json.dumps(make(), ensure_ascii=False, indent=1) + '\n')
    (REPO / 'content/particle/ui_niudantx.plist').write_text(plist(PARTICLE))
    pets = json.loads((REPO / 'content/json/pet.json').read_text())
    for pet in pets:
        write(f"UI/ui_tusu2/{pet['imageId'].removesuffix('.png')}.svg", portraits.portrait(REPO, pet['id']))
    for sheet, words in LABELS.items():
        for name, text in words:
            write(f'{sheet}/{name}.svg', pieces.label(text))
    for sheet, words in TITLES.items():
        for name, text in words:
            write(f'{sheet}/{name}.svg', pieces.title(text))
    for name in pieces.QUALITY:
        write(f'UI/UI_huoban/{name}.svg', pieces.quality_frame(name))
    hb = {
        'hb_xingxing': pieces.star(),
        'hb_quxiao': pieces.round_button('cancel'),
        'hb_jiahao': pieces.round_button('choose'),
        'hb_dengjidi': pieces.pill(140, 46, 'Level plate.'),
        'hb_zuo': pieces.badge('左', pieces.GOLD),
        'hb_you': pieces.badge('右', pieces.BLUE),
        'hb_yeqian1': pieces.tab(True),
        'hb_yeqian2': pieces.tab(False),
        'hb_jiantou': pieces.arrow(),
        'hb_shengji': pieces.coin_button(),
        'hb_jinengkuang': pieces.skill_frame(),
        'hb_gouxuan1': pieces.check_box(False),
        'hb_gouxuan2': pieces.check_box(True),
    }
    for name, text in hb.items():
        write(f'UI/UI_huoban/{name}.svg', text)
    nd = {
        'nd_boliban': capsule.dome(),
        'nd_dizuo': capsule.base(),
        'nd_jinbidan': capsule.icon('gold'),
        'nd_zuanshidan': capsule.icon('diamond'),
        'nd_wuliandan': capsule.icon('five'),
        'nd_dan_shang': capsule.half('top'),
        'nd_dan_xia': capsule.half('bottom'),
        'nd_guang': capsule.burst(),
        'nd_xingguang': capsule.sparkle(),
    }
    for name, text in nd.items():
        write(f'UI/ui_niudan/{name}.svg', text)


if __name__ == '__main__':
    main()

"""The layouts of the partner pages and the capsule machine (content/UI/*.csb, csb/niudandonghua.csb),
in the layout format of docs/layout-format.md. Positions are design points, y up."""

FONT = 'fonts/YAFont.ttf'
NAVY = '#022d67'
INK = '#3b4f86'
ORANGE = '#d9661a'


def node(kind, name=None, pos=None, children=None, **props):
    n = {'type': kind}
    if name:
        n['name'] = name
    if pos is not None:
        n['position'] = list(pos)
    for k, v in props.items():
        n[k.rstrip('_')] = v
    if children:
        n['children'] = children
    return n


def img(name, frame, pos, **props):
    pic = {'file': frame} if '/' in frame else {'frame': frame}
    return node('ImageView', name, pos, picture=pic, **props)


def board(name, pos, size, **props):
    return node('ImageView', name, pos, picture={'frame': 'jm_ban7.png'}, scale9=True, capInsets=[20, 20, 20, 20],
                size=list(size), **props)


def text(name, words, pos, size=22, color=NAVY, outline=None, **props):
    t = node('Text', name, pos, text=words, font=FONT, fontSize=size, textColor=color, **props)
    if outline:
        t['outline'] = {'color': outline, 'width': 2}
    return t


def button(holder, name, frame, pos, label=None, scale=None, holder_size=(200, 80)):
    """A button inside its holder image (the holder carries the position and the scale)."""
    w, h = holder_size
    kids = [img(None, label, (w / 2, h / 2 + 2))] if label else []
    b = node('Button', name, (w / 2, h / 2), normal={'frame': frame}, pressedZoom=0.05, children=kids)
    props = {'size': [w, h]}
    if scale:
        props['scale'] = scale
    return node('ImageView', holder, pos, children=[b], **props)


def ribbon(name, words_frame, pos=(320, 836), words_name=None, second=None):
    kids = [img(words_name, words_frame, (200, 46))]
    if second:
        kids.append(img(second[0], second[1], (200, 46)))
    return img(name, 'ty_biaoti.png', pos, children=kids)


def back(pos=(56, 46), holder='img_fanhui'):
    return node('ImageView', holder, pos, size=[100, 100],
                children=[node('Button', 'btn_close', (50, 50), normal={'frame': 'an_fanhui.png'}, pressedZoom=0.05)])


def stars(y, x0, step, scale=None):
    out = []
    for i in range(5):
        s = img(f'img_xing{i + 1}', 'hb_xingxing.png', (x0 + step * i, y))
        if scale:
            s['scale'] = scale
        out.append(s)
    return out


def arrows(y=430):
    return [node('Button', 'btn_prev', (26, y), normal={'frame': 'hb_jiantou.png'}, pressedZoom=0.08),
            node('Button', 'btn_next', (614, y), normal={'frame': 'hb_jiantou.png'}, pressedZoom=0.08, scale=[-1, 1])]


def doc(name, comment, children, size=(640, 960), timeline=None):
    d = {'version': 1, 'comment': comment + ' Written by tools/partnerart.',
         'root': node('Node', name, size=list(size), children=children)}
    if timeline:
        d['timeline'] = timeline
    return d


# ---- partner selection -----------------------------------------------------------------------

def slot(k, side, x):
    n = str(k)
    level_box = 'img_dengji1' if k == 1 else 'img_dengji3'
    level = 'lab_dengji1' if k == 1 else 'lab_dengji3'
    kids = [
        text(None, side + '伙伴', (110, 26), 18, INK),
        node('Button', 'btn_xuanzehuoban' + n, (110, 170), normal={'frame': 'hb_jiahao.png'}, pressedZoom=0.05,
             children=[text(None, '选择伙伴', (60, -26), 22, NAVY, '#ffffff')]),
        img('img_pinzhi' + n, 'hb_jin.png', (110, 190), scale=0.8),
        img('img_huoban' + n, 'hb_tx20101.png', (110, 192), scale=0.8, touchEnabled=True),
        text('lab_mingzi' + n, '', (110, 98), 24, NAVY, '#ffffff'),
        text('lab_gongji' + n, '攻击力', (96, 64), 20, INK, anchor=[1, 0.5]),
        text('lab_gongjili' + n, '0', (104, 64), 22, ORANGE, '#ffffff', anchor=[0, 0.5]),
        img(level_box, 'hb_dengjidi.png', (110, 300), children=[
            text(level, 'Lv.1', (70, 25), 24, '#ffffff', NAVY)]),
        node('Button', 'btn_quxia' + n, (198, 262), normal={'frame': 'hb_quxiao.png'}, pressedZoom=0.08),
    ]
    return board('img_banleft' if k == 1 else 'img_banright', (x, 290), (220, 300), children=kids)


def choose():
    return doc('huobanchoose', 'Partner selection: the heroine in the middle, the two battle slots beside her.', [
        ribbon('img_biaoti', 'wz_huobanzhenrong.png'),
        img(None, 'UI/guangquan.png', (320, 560), scale=0.75, opacity=150),
        img('img_dengji2', 'hb_dengjidi.png', (320, 430), children=[text('lab_dengji2', 'Lv.1', (70, 25), 24, '#ffffff', NAVY)]),
        slot(1, '左侧', 122),
        slot(2, '右侧', 518),
        back(),
        button('img_anniu2', 'btn_beibao', 'tc_anniu2.png', (300, 66), 'wenzi_beibao.png', 0.9),
        button('img_anniu1', 'btn_chouqu', 'tc_anniu1.png', (520, 66), 'wenzi_chouhuoban.png', 0.9),
    ])


# ---- capsule machine -------------------------------------------------------------------------

def draw_panel(name, x, icon_name, icon, price_icon, price_name, price, btn, words):
    return board(name, (x, 108), (150, 190), children=[
        img(icon_name, icon, (75, 128)),
        img(None, price_icon, (38, 72), scale=0.62),
        text(price_name, price, (86, 72), 24, ORANGE, '#ffffff'),
        node('Button', btn, (75, 28), normal={'frame': 'tc_anniu1.png'}, pressedZoom=0.05, scale=0.68,
             children=[img(None, words, (100, 42))]),
    ])


def capsule_machine():
    result = node('ImageView', 'img_get', (320, 560), size=[150, 150], children=[
        img('img_pinzhi', 'hb_jin.png', (75, 75), scale=1.25),
        img('img_huoban', 'hb_tx20101.png', (75, 77), scale=1.25),
        *stars(-42, 15, 30, 1.2),
        text('tab_huobanname', '', (75, -86), 36, '#ffffff', NAVY),
    ])
    # "Again" with what it takes under it (currency and price set in code).
    again = button('img_anniu1', 'btn_anniu1', 'tc_anniu1.png', (320, 200), 'wenzi_zailaiyici.png')
    again['children'] += [
        img('img_zaicibi', 'bt_zuan.png', (64, -18)),
        text('tab_zaicijiage', '40', (122, -18), 24, ORANGE, '#ffffff'),
    ]
    return doc('chouhuoban', 'Capsule machine: the machine with its three draws, and the result of a draw.', [
        node('Panel', 'pnl_bg', (0, 0), size=[640, 960], touchEnabled=True, swallow=False),
        ribbon('img_title', 'wz_chouquhuoban.png', words_name='img_chouquhuoban',
               second=('img_chouqujieguo', 'wz_chouqujieguo.png')),
        img('img_boliban', 'nd_boliban.png', (320, 592), children=[img(None, 'nd_dizuo.png', (210, -88))]),
        img('img_guangquan', 'UI/guangquan.png', (320, 560), scale=1.6, opacity=220),
        node('Particle', 'par_bg', (320, 560), file='particle/ui_niudantx.plist'),
        result,
        draw_panel('img_ban1', 226, 'img_buygoldbg', 'nd_jinbidan.png', 'bt_jinbi.png', 'tab_jinbishu', '2000',
                   'btn_goumai1', 'wenzi_jinbichou.png'),
        draw_panel('img_ban2', 385, 'img_buyzuanbg', 'nd_zuanshidan.png', 'bt_zuan.png', 'tab_zuamshishu', '40',
                   'btn_goumai2', 'wenzi_zuanshichou.png'),
        draw_panel('img_lianchou', 544, None, 'nd_wuliandan.png', 'bt_zuan.png', 'tab_5lianshu', '200',
                   'btn_5lian', 'wenzi_wulianchou.png'),
        again,
        back(holder='img_close'),
    ])


def capsule_animation():
    """csb/niudandonghua.csb: a capsule drops into the middle, bounces, shakes and bursts open."""
    sparks = []
    tracks = []
    spots = [(-120, 60), (110, 90), (-70, -110), (130, -60), (0, 150), (-150, -10)]
    for i, (x, y) in enumerate(spots):
        sparks.append(node('Sprite', f'xing{i + 1}', (0, 0), picture={'frame': 'nd_xingguang.png'}, blend='additive',
                           opacity=0, scale=0.8 + 0.1 * (i % 3)))
        tracks.append({'target': f'xing{i + 1}', 'property': 'position', 'keys': [
            {'frame': 56, 'value': [0, 0], 'ease': 'quadOut'}, {'frame': 76, 'value': [x, y]}]})
        tracks.append({'target': f'xing{i + 1}', 'property': 'opacity', 'keys': [
            {'frame': 56, 'value': 0}, {'frame': 60, 'value': 255}, {'frame': 80, 'value': 0}]})
    tracks += [
        {'target': 'dan', 'property': 'position', 'keys': [
            {'frame': 0, 'value': [0, 560], 'ease': 'quadIn'}, {'frame': 16, 'value': [0, -30], 'ease': 'quadOut'},
            {'frame': 22, 'value': [0, 10], 'ease': 'quadIn'}, {'frame': 28, 'value': [0, -30], 'ease': 'quadOut'},
            {'frame': 32, 'value': [0, 0]}]},
        {'target': 'dan', 'property': 'rotation', 'keys': [
            {'frame': 32, 'value': 0, 'ease': 'sineInOut'}, {'frame': 36, 'value': -12, 'ease': 'sineInOut'},
            {'frame': 40, 'value': 12, 'ease': 'sineInOut'}, {'frame': 44, 'value': -10, 'ease': 'sineInOut'},
            {'frame': 48, 'value': 9, 'ease': 'sineInOut'}, {'frame': 52, 'value': 0}]},
        {'target': 'dan', 'property': 'scale', 'keys': [
            {'frame': 0, 'value': 0.8}, {'frame': 16, 'value': [1.08, 0.86], 'ease': 'quadOut'},
            {'frame': 22, 'value': 1.0}, {'frame': 50, 'value': 1.0, 'ease': 'quadIn'}, {'frame': 56, 'value': 1.2}]},
        {'target': 'dan/shang', 'property': 'position', 'keys': [
            {'frame': 56, 'value': [0, 29], 'ease': 'quadOut'}, {'frame': 72, 'value': [-30, 190]}]},
        {'target': 'dan/shang', 'property': 'rotation', 'keys': [{'frame': 56, 'value': 0}, {'frame': 72, 'value': -45}]},
        {'target': 'dan/shang', 'property': 'opacity', 'keys': [{'frame': 60, 'value': 255}, {'frame': 76, 'value': 0}]},
        {'target': 'dan/xia', 'property': 'position', 'keys': [
            {'frame': 56, 'value': [0, -29], 'ease': 'quadOut'}, {'frame': 72, 'value': [20, -150]}]},
        {'target': 'dan/xia', 'property': 'rotation', 'keys': [{'frame': 56, 'value': 0}, {'frame': 72, 'value': 30}]},
        {'target': 'dan/xia', 'property': 'opacity', 'keys': [{'frame': 60, 'value': 255}, {'frame': 76, 'value': 0}]},
        {'target': 'guang', 'property': 'scale', 'keys': [
            {'frame': 52, 'value': 0, 'ease': 'quadOut'}, {'frame': 64, 'value': 1.7}, {'frame': 80, 'value': 2.3}]},
        {'target': 'guang', 'property': 'opacity', 'keys': [
            {'frame': 52, 'value': 0}, {'frame': 58, 'value': 255}, {'frame': 70, 'value': 230}, {'frame': 80, 'value': 0}]},
        {'target': 'guang', 'property': 'rotation', 'keys': [{'frame': 52, 'value': 0}, {'frame': 80, 'value': 50}]},
    ]
    root_kids = [node('Node', 'zhongxin', (320, 520), children=[
        node('Sprite', 'guang', (0, 0), picture={'frame': 'nd_guang.png'}, blend='additive', opacity=0, scale=0),
        node('Node', 'dan', (0, 560), children=[
            node('Sprite', 'xia', (0, -29), picture={'frame': 'nd_dan_xia.png'}),
            node('Sprite', 'shang', (0, 29), picture={'frame': 'nd_dan_shang.png'}),
        ]),
        *sparks,
    ])]
    for t in tracks:
        t['target'] = 'zhongxin/' + t['target']
    return doc('niudandonghua', 'Capsule animation of a draw: drop, bounce, shake, burst (frames 0-80).', root_kids,
               timeline={'duration': 80, 'animations': [{'name': 'open', 'start': 0, 'end': 80}], 'tracks': tracks})


# ---- list pages ------------------------------------------------------------------------------

def item():
    """UI/huobansimple.csb: one card of the lists, centred on its origin (176 x 214)."""
    sel = node('ImageView', 'img_ban', (0, 0), size=[176, 210], children=[
        board(None, (88, 105), (176, 210), color='#9ad4ff', opacity=110),
        node('CheckBox', 'chk_xuankuang', (146, 180), background={'frame': 'hb_gouxuan1.png'},
             cross={'frame': 'hb_gouxuan2.png'}, propagate=True)])
    return doc('huobansimple', 'One partner card of the owned list, the bag and the handbook.', [
        board(None, (0, 0), (176, 210)),
        img('img_pinjie', 'hb_jin.png', (0, 44), scale=0.72),
        img('img_huoban', 'hb_tx20101.png', (0, 46), scale=0.72, touchEnabled=True),
        *stars(-10, -44, 22, 0.8),
        text('tab_name1', '', (0, -32), 20, NAVY),
        text('tab_dengji', 'Lv.', (-70, -55), 16, INK, anchor=[0, 0.5]),
        text('tab_dengji1', '1', (-44, -55), 18, NAVY, anchor=[0, 0.5]),
        text('tab_gongjili', '攻击', (-4, -55), 16, INK, anchor=[0, 0.5]),
        text('tab_gongjili1', '0', (32, -55), 18, ORANGE, anchor=[0, 0.5]),
        node('Button', 'btn_chuzhan', (0, -84), normal={'frame': 'tc_anniu1.png'}, pressedZoom=0.05, scale=0.46,
             children=[img(None, 'wenzi_chuzhan.png', (100, 42))]),
        text('tab_gongjili2', '左侧出战中', (0, -86), 18, ORANGE, '#ffffff'),
        text('tab_gongjili3', '右侧出战中', (0, -86), 18, ORANGE, '#ffffff'),
        img('img_zuo', 'hb_zuo.png', (-66, 84)),
        img('img_you', 'hb_you.png', (-66, 84)),
        sel,
    ], size=(0, 0))


def page_view(y=80, h=660):
    return node('PageView', 'pag_fanye', (40, y), size=[560, h], threshold=60)


def owned_list():
    return doc('yiyouhuoban', 'Owned partners not deployed, nine to a page, to deploy into a slot.', [
        board(None, (320, 440), (600, 700)),
        ribbon('img_biaoti', 'wz_kongxianhuoban.png'),
        page_view(110),  # centred on the board: the last row clears its lower rim
        text('tab_kong', '没有空闲的伙伴，去抽一个吧~', (320, 440), 26, INK),
        *arrows(440),
        text(None, '第', (268, 48), 22, INK),
        text('tab_fanyeshu1', '1', (296, 48), 24, NAVY, anchor=[1, 0.5]),
        text('tab_fanyeshu2', '/1', (298, 48), 24, NAVY, anchor=[0, 0.5]),
        text(None, '页', (342, 48), 22, INK),
        back(),
        button('img_chouqu', 'btn_chouqu', 'tc_anniu1.png', (540, 46), 'wenzi_chouhuoban.png', 0.75),
    ])


def tabs(active):
    def one(name, words, on):
        return node('Button', name, (220 if name == 'btn_beibao' else 420, 806),
                    normal={'frame': 'hb_yeqian1.png' if on else 'hb_yeqian2.png'}, pressedZoom=0.04,
                    children=[text(None, words, (90, 34), 28, '#ffffff', NAVY)])
    return [one('btn_beibao', '背包', active == 'bag'), one('btn_tujian', '图鉴', active == 'book')]


def bag():
    strip = []
    for holder, icon, labelname, plus in (('img_zuo', 'bt_jinbi.png', 'lab_jinbi', 'btn_jia1'),
                                          ('img_you', 'bt_zuan.png', 'lab_zuanshi', 'btn_jia2')):
        strip.append(img(holder, 'bt_ban.png', (182 if holder == 'img_zuo' else 458, 916), children=[
            img(None, icon, (16, 25)),
            text(labelname, '0', (112, 24), 24, '#ffffff', NAVY, hAlign='center', vAlign='center', box=[140, 36]),
            node('Button', plus, (206, 24), normal={'frame': 'bt_jia.png'}, pressedZoom=0.08)]))
    return doc('huobanlist', 'Partner bag: 54 places over six pages, the sell mode and its sale panel.', [
        *strip,
        *tabs('bag'),
        board(None, (320, 430), (600, 700)),
        page_view(),
        text(None, '第', (74, 752), 20, INK, anchor=[0, 0.5]),
        text('tab_fanyeshu1', '1', (120, 752), 22, NAVY, anchor=[1, 0.5]),
        text('tab_fanyeshu2', '/6', (122, 752), 22, NAVY, anchor=[0, 0.5]),
        text(None, '页', (156, 752), 20, INK, anchor=[0, 0.5]),
        text(None, '伙伴', (470, 752), 20, INK, anchor=[1, 0.5]),
        text('tab_dangqian1', '0', (520, 752), 22, NAVY, anchor=[1, 0.5]),
        text(None, '/', (522, 752), 22, NAVY, anchor=[0, 0.5]),
        text('tab_shangxian1', '54', (532, 752), 22, NAVY, anchor=[0, 0.5]),
        *arrows(430),
        back(),
        node('Button', 'btn_zhujiemian', (200, 46), normal={'frame': 'tc_anniu2.png'}, pressedZoom=0.05, scale=0.7,
             children=[img(None, 'wenzi_chushou.png', (100, 42))]),
        node('Button', 'btn_zhujiemian1', (200, 46), normal={'frame': 'tc_anniu2.png'}, pressedZoom=0.05, scale=0.7,
             children=[img(None, 'wenzi_quxiao.png', (100, 42))]),
        img('img_chushouBG', 'bt_ban.png', (372, 46), scale=[0.82, 1.0], children=[
            text(None, '已选', (22, 24), 18, '#ffffff', anchor=[0, 0.5]),
            text('lab_chooseNum', '0', (80, 24), 22, '#fff3a6', NAVY),
            text(None, '只 共', (96, 24), 18, '#ffffff', anchor=[0, 0.5]),
            text('lab_saleAllNum', '0', (170, 24), 22, '#fff3a6', NAVY)]),
        node('ImageView', 'img_chouqu', (548, 46), size=[200, 80], scale=0.7, children=[
            node('Button', 'btn_chouqu', (100, 40), normal={'frame': 'tc_anniu1.png'}, pressedZoom=0.05, children=[
                img('img_chouquwenzi', 'wenzi_chouhuoban.png', (100, 42)),
                img('img_chushouwenzi', 'wenzi_quedingchushou.png', (100, 42))])]),
    ])


def handbook():
    return doc('tujian', 'Handbook: every partner kind, nine to a page; kinds never owned are grey.', [
        *tabs('book'),
        board(None, (320, 430), (600, 700)),
        page_view(),
        text(None, '第', (74, 752), 20, INK, anchor=[0, 0.5]),
        text('tab_fanyeshu1', '1', (120, 752), 22, NAVY, anchor=[1, 0.5]),
        text('tab_fanyeshu2', '/2', (122, 752), 22, NAVY, anchor=[0, 0.5]),
        text(None, '页', (156, 752), 20, INK, anchor=[0, 0.5]),
        text(None, '已收集', (500, 752), 20, INK, anchor=[1, 0.5]),
        text('tab_shouji', '0/16', (506, 752), 22, NAVY, anchor=[0, 0.5]),
        *arrows(430),
        back(),
    ])


# ---- partner property ------------------------------------------------------------------------

def property_page():
    row = lambda title, name, y, value='0', color=NAVY: [  # noqa: E731
        text(None, title, (362, y), 22, INK, anchor=[0, 0.5]),
        text(name, value, (452, y), 26, color, anchor=[0, 0.5])]
    return doc('partnerproperty', 'Partner property: portrait, stats, skill, introduction and what can be done.', [
        board(None, (320, 470), (600, 760)),
        ribbon(None, 'wz_huobanxiangqing.png', (320, 852)),
        img('img_pinjie', 'hb_jin.png', (176, 680)),
        img('img_huoban', 'hb_tx20101.png', (176, 682)),
        *stars(584, 116, 30),
        text('tab_huobanname', '', (470, 742), 32, NAVY, '#ffffff'),
        text('tab_lv', '等级', (362, 690), 22, INK, anchor=[0, 0.5]),
        text('tab_huobandengji1', '1', (452, 690), 26, NAVY, anchor=[0, 0.5]),
        text('tab_huobandengji2', '/10', (482, 690), 26, INK, anchor=[0, 0.5]),
        text('tab_max', '已满级', (362, 690), 26, ORANGE, '#ffffff', anchor=[0, 0.5]),
        *row('攻击力', 'tab_gongji_1', 644, '0', ORANGE),
        *row('售价', 'tab_chushou', 598),
        board(None, (320, 486), (540, 118)),
        img(None, 'hb_jinengkuang.png', (110, 486)),
        img('img_jineng', 'jn_huoban01.png', (110, 486)),
        text('tab_jinengname', '', (168, 518), 24, NAVY, anchor=[0, 0.5]),
        text('tab_shuoming', '', (168, 470), 18, INK, anchor=[0, 0.5], box=[390, 56], vAlign='center'),
        text('tab_jianjie', '', (320, 372), 20, INK, box=[520, 80], hAlign='center', vAlign='center'),
        button('img_anniu3', 'btn_zuochuzhan', 'tc_anniu1.png', (120, 272), 'wenzi_zuochuzhan.png', 0.8),
        button('img_anniu2', 'btn_xiuxi', 'tc_anniu2.png', (320, 272), 'wenzi_xiuxi.png', 0.8),
        button('img_anniu4', 'btn_youchuzhan', 'tc_anniu1.png', (520, 272), 'wenzi_youchuzhan.png', 0.8),
        node('ImageView', 'img_shengji', (190, 170), size=[200, 80], scale=0.85, children=[
            node('Button', 'btn_jiage', (100, 40), normal={'frame': 'hb_shengji.png'}, pressedZoom=0.05, children=[
                text('tab_shuliang', '0', (118, 40), 28, '#ffffff', NAVY)]),
            text(None, '升级', (100, -18), 22, INK)]),
        button('img_yijianmanji', 'btn_yijianmanji', 'tc_anniu2.png', (450, 170), 'wenzi_yijianmanji.png', 0.85),
        back(holder='img_close'),
        button('img_anniu1', 'btn_chushou', 'tc_anniu2.png', (540, 46), 'wenzi_chushou.png', 0.75),
    ])


ALL = {
    'UI/huobanchoose.csb': choose,
    'UI/chouhuoban.csb': capsule_machine,
    'csb/niudandonghua.csb': capsule_animation,
    'UI/huobansimple.csb': item,
    'UI/yiyouhuoban.csb': owned_list,
    'UI/huobanlist.csb': bag,
    'UI/tujian.csb': handbook,
    'UI/partnerproperty.csb': property_page,
}

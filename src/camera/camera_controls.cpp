#include "camera/camera_controls.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gridpuzzle/block_kind.h"

using engine::Vec3;

// ---- following --------------------------------------------------------------------------

namespace {
// The part of the view where the alpaca and the star may stand: clear of the buttons and the
// title at the top, the round button and lesson cards at the bottom, the button column at the
// sides. Fractions of the half width and half height from the view centre. Where a pair
// cannot keep clear of them all, it may come closer to the edges, never onto them.
struct SafeBox {
    float left, right, bottom, top;
};
constexpr SafeBox kSafe[] = {{-0.72f, 0.72f, -0.6f, 0.5f}, {-0.85f, 0.85f, -0.85f, 0.8f}};

float Aspect() {
    int h = engine::Screen::height();
    return h > 0 ? static_cast<float>(engine::Screen::width()) / static_cast<float>(h) : 1.0f;
}
}  // namespace

bool FollowAlpaca::FrameBoth(engine::Vec2 a, engine::Vec2 g, float orthoSize, float aspect, engine::Vec2& centre,
                             float* lowest) {
    float hw = orthoSize * aspect, hh = orthoSize;
    // Each axis: the centres that hold both points inside [lo, hi] of the view.
    auto axis = [](float p, float q, float lo, float hi, float& c) {
        float from = std::max(p, q) - hi, to = std::min(p, q) - lo;
        if (from > to) return false;
        c = std::clamp((p + q) * 0.5f, from, to);  // the middle of the pair, where the box allows
        return true;
    };
    // On a narrow phone a fraction of the half width is less than a block: keep each centre
    // far enough in that the whole block, not only its middle, stays on screen.
    constexpr float kReachX = 0.8f, kReachY = 0.9f;
    for (const SafeBox& box : kSafe)
        if (axis(a.x, g.x, std::max(box.left * hw, kReachX - hw), std::min(box.right * hw, hw - kReachX), centre.x) &&
            axis(a.y, g.y, std::max(box.bottom * hh, kReachY - hh), std::min(box.top * hh, hh - kReachY), centre.y)) {
            // Lower centres lift the pair: the higher one may rise to the wide box's top, as
            // close to the buttons there as a pair that needs the wide box comes.
            if (lowest) *lowest = std::max(a.y, g.y) - std::min(kSafe[std::size(kSafe) - 1].top * hh, hh - kReachY);
            return true;
        }
    return false;
}

float FollowAlpaca::ClearOfTheButton(engine::Vec2 centre, float lowest, engine::Vec2 a, engine::Vec2 g, float orthoSize,
                                     float aspect) const {
    engine::RectTransform* keep = keepClear.get();
    engine::GameObject* board = engine().Find("/Board");
    engine::Transform* t = target.get();
    int W = engine::Screen::width(), H = engine::Screen::height();
    if (!keep || !board || !t || W <= 0 || H <= 0) return centre.y;
    // The button's place in the camera plane, relative to the view's centre.
    engine::Rect r = keep->screenRect();
    float hw = orthoSize * aspect, hh = orthoSize;
    float bx0 = (r.x / W - 0.5f) * 2 * hw, bx1 = ((r.x + r.width) / W - 0.5f) * 2 * hw;
    float btop = ((r.y + r.height) / H - 0.5f) * 2 * hh;
    // The alpaca and the star, drawn about a block wide and a little more high over their
    // points, stay below the buttons at the top whose columns they stand in.
    constexpr float kHalfWide = 0.9f, kHigh = 1.4f;
    for (const auto& ref : stayUnder) {
        engine::RectTransform* top = ref.get();
        if (!top || !top->gameObject()->activeInHierarchy()) continue;
        engine::Rect u = top->screenRect();
        float ux0 = (u.x / W - 0.5f) * 2 * hw, ux1 = ((u.x + u.width) / W - 0.5f) * 2 * hw;
        float ubottom = (u.y / H - 0.5f) * 2 * hh;
        for (engine::Vec2 p : {a, g})
            if (p.x - centre.x + kHalfWide > ux0 && p.x - centre.x - kHalfWide < ux1)
                lowest = std::max(lowest, p.y + kHigh - ubottom);
    }
    Vec3 right = transform()->rotation() * Vec3::right(), up = transform()->rotation() * Vec3::up();
    Vec3 at = t->position();
    // The lowest edge of a block drawn in the button's columns: of any block, and of those
    // around the alpaca (the cells next to it and a step up or down, where it walks and lifts).
    float lowAll = 1e9f, lowNear = 1e9f;
    std::vector<engine::Transform*> todo{board->transform()};
    while (!todo.empty()) {
        engine::Transform* b = todo.back();
        todo.pop_back();
        for (engine::Transform* ch : b->children()) todo.push_back(ch);
        auto* sr = b->gameObject()->GetComponent<engine::SpriteRenderer>();
        if (!sr || !sr->isVisible() || !sr->sprite) continue;
        engine::Bounds box = sr->bounds();
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f;
        for (int i = 0; i < 8; ++i) {
            Vec3 q{i & 1 ? box.max().x : box.min().x, i & 2 ? box.max().y : box.min().y,
                   i & 4 ? box.max().z : box.min().z};
            float qx = engine::Dot(q, right) - centre.x, qy = engine::Dot(q, up);
            x0 = std::min(x0, qx), x1 = std::max(x1, qx), y0 = std::min(y0, qy);
        }
        if (x1 <= bx0 || x0 >= bx1) continue;
        lowAll = std::min(lowAll, y0);
        Vec3 p = b->position();
        if (std::fabs(p.x - at.x) < 1.5f && std::fabs(p.z - at.z) < 1.5f && p.y > at.y - 2.5f && p.y < at.y + 1.5f)
            lowNear = std::min(lowNear, y0);
    }
    // As far as the pair's room allows, when that clears the button or leaves no more than
    // the corner of a block under its edge: the whole board where it can, else the alpaca's
    // surroundings; a board that runs on under the button keeps the pair's own framing.
    constexpr float kCorner = 1.0f;  // world units
    for (float low : {lowAll, lowNear}) {
        if (low > 1e8f) continue;
        float clear = low - btop;  // the centre at which that edge stands on the button's top
        if (clear >= centre.y) return centre.y;
        if (clear >= lowest - kCorner) return std::max(clear, lowest);
    }
    return centre.y;
}

Vec3 FollowAlpaca::Aim() const {
    engine::Transform* t = target.get();
    if (!t) return transform()->position();
    Vec3 aim = t->position() + offset;
    engine::Transform* g = goal.get();
    const engine::Camera* cam = gameObject()->GetComponent<engine::Camera>();
    if (!g || !cam || !g->gameObject()->activeInHierarchy()) return aim;
    Vec3 right = transform()->rotation() * Vec3::right(), up = transform()->rotation() * Vec3::up();
    Vec3 pa = t->position(), pg = g->position();
    engine::Vec2 a{engine::Dot(pa, right), engine::Dot(pa, up)};
    engine::Vec2 goalAt{engine::Dot(pg, right), engine::Dot(pg, up)};
    engine::Vec2 c;
    float lowest = 0;
    if (!FrameBoth(a, goalAt, cam->orthographicSize, Aspect(), c, &lowest)) return aim;
    c.y = ClearOfTheButton(c, lowest, a, goalAt, cam->orthographicSize, Aspect());
    return aim + right * (c.x - a.x) + up * (c.y - a.y);
}

void FollowAlpaca::FrameStart() {
    framed_ = true;
    engine::Transform* t = target.get();
    engine::Transform* g = goal.get();
    if (!t || !g) return;
    Zoomer* z = gameObject()->GetComponent<Zoomer>();
    const engine::Camera* cam = gameObject()->GetComponent<engine::Camera>();
    if (z && cam && !z->holdCloseView && !z->isZoomed()) {
        Vec3 right = transform()->rotation() * Vec3::right(), up = transform()->rotation() * Vec3::up();
        engine::Vec2 a{engine::Dot(t->position(), right), engine::Dot(t->position(), up)};
        engine::Vec2 gp{engine::Dot(g->position(), right), engine::Dot(g->position(), up)};
        engine::Vec2 c;
        if (!FrameBoth(a, gp, z->ZOOM_IN_AMNT, Aspect(), c) && FrameBoth(a, gp, z->ZOOM_OUT_AMNT, Aspect(), c))
            z->OpenWide();
    }
    // The first picture of a level already shows it framed; no glide in from elsewhere.
    transform()->SetPosition(Aim());
}

// The level's star: the first win block under the board.
engine::Transform* FollowAlpaca::FindGoal() const {
    engine::GameObject* board = engine().Find("/Board");
    if (!board) return nullptr;
    for (engine::Transform* c : board->transform()->children())
        if (KindFromName(c->gameObject()->name()) == BlockKind::WIN) return c;
    return nullptr;
}

void FollowAlpaca::LateUpdate() {
    engine::Transform* t = target.get();
    if (!t) return;
    if (!goal && !goalSought_) {
        goalSought_ = true;
        goal = FindGoal();
    }
    if (!framed_ && goal) FrameStart();
    Vec3 cam = transform()->position();
    transform()->SetPosition(cam + (Aim() - cam) * engine::Clamp01(smoothSpeed));
}

// ---- background ----------------------------------------------------------------------------

engine::Vec2 ScaleBackground::PictureSize() const {
    const engine::SpriteRenderer* r = render.get();
    if (!r || !r->sprite || r->sprite->pixelsPerUnit <= 0) return {1, 1};
    return {r->sprite->width / r->sprite->pixelsPerUnit, r->sprite->height / r->sprite->pixelsPerUnit};
}

void ScaleBackground::SetZoomAmount(float zoom_in, float zoom_out) {
    ZOOM_IN_AMNT = zoom_in;
    ZOOM_OUT_AMNT = zoom_out;
    engine::Vec2 s = PictureSize();
    width = s.x;
    height = s.y;
    Scale();
}

void ScaleBackground::ModifyWidthHeight(float w, float h) {
    engine::Vec2 s = PictureSize();
    width = s.x + w;
    height = s.y + h;
}

void ScaleBackground::Scale() {
    engine::Camera* cam = engine::Camera::main();
    float size = cam ? cam->orthographicSize : ZOOM_IN_AMNT;
    ZoomToFill(ZOOM_OUT_AMNT - (ZOOM_OUT_AMNT - size) * SCALE_AMNT);
}

void ScaleBackground::LateUpdate() {
    if (ZOOM_OUT_AMNT <= 0 || width <= 0 || height <= 0) return;  // not set up by a zoomer
    if (engine::Screen::width() != filledW_ || engine::Screen::height() != filledH_) Scale();
}

float ScaleBackground::ZoomToFill(float o) {
    filledW_ = engine::Screen::width();
    filledH_ = engine::Screen::height();
    float s = 4 * o;
    float a = s * static_cast<float>(engine::Screen::width()) / static_cast<float>(engine::Screen::height()) / width;
    float b = s / height;
    float scale = a > b ? a : b;
    transform()->SetLocalScale({scale, scale, 1});
    return scale;
}

// ---- backdrop layers ------------------------------------------------------------------------

namespace {
// The view of the main camera in the camera's own plane: centre offset and half extents of
// a point, in world units.
struct ViewBox {
    float halfW = 0, halfH = 0;
    bool ok = false;
};
ViewBox MainView() {
    ViewBox v;
    engine::Camera* cam = engine::Camera::main();
    int w = engine::Screen::width(), h = engine::Screen::height();
    if (!cam || w <= 0 || h <= 0 || cam->orthographicSize <= 0) return v;
    v.halfH = cam->orthographicSize;
    v.halfW = cam->orthographicSize * static_cast<float>(w) / static_cast<float>(h);
    v.ok = true;
    return v;
}
// A point in the camera's plane, relative to the camera's position.
engine::Vec3 InCameraSpace(Vec3 world) {
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return world;
    return cam->transform()->rotation().inverse() * (world - cam->transform()->position());
}
}  // namespace

int BackdropStrip::copiesShown() const {
    int n = 0;
    for (auto* side : {&left_, &right_})
        for (auto& g : *side)
            if (g && g->activeSelf()) ++n;
    return n;
}

void BackdropStrip::LateUpdate() {
    auto* own = GetComponent<engine::SpriteRenderer>();
    const engine::Sprite* sp = own ? own->sprite : nullptr;
    ViewBox view = MainView();
    if (!sp || sp->pixelsPerUnit <= 0 || sp->width <= 0 || !view.ok) return;
    float scale = std::fabs(transform()->lossyScale().x);
    if (scale <= 0) return;
    // Edges of the picture in its own units about the pivot, and where it sits in the view.
    float L = -sp->pivot.x / sp->pixelsPerUnit, R = (sp->width - sp->pivot.x) / sp->pixelsPerUnit, W = R - L;
    float x = InCameraSpace(transform()->position()).x;
    float overlap = 1.5f * view.halfH * 2.0f / static_cast<float>(engine::Screen::height()) / scale;
    float leftGap = (x + L * scale) - (-view.halfW), rightGap = view.halfW - (x + R * scale);
    float step = (W - overlap) * scale;
    int needL = leftGap > 0 && step > 0 ? static_cast<int>(std::ceil(leftGap / step)) : 0;
    int needR = rightGap > 0 && step > 0 ? static_cast<int>(std::ceil(rightGap / step)) : 0;
    needL = std::min(needL, 16), needR = std::min(needR, 16);  // a sane bound for absurd windows
    auto place = [&](std::vector<engine::Ref<engine::GameObject>>& side, int need, int dir) {
        for (int i = 0; i < std::max<int>(need, static_cast<int>(side.size())); ++i) {
            if (i >= static_cast<int>(side.size())) {
                engine::GameObject* g = engine::Objects::Create(
                    gameObject()->name() + (dir < 0 ? " left " : " right ") + std::to_string(i + 1), transform());
                g->AddComponent<engine::SpriteRenderer>();
                side.emplace_back(g);
            }
            engine::GameObject* g = side[i].get();
            if (!g) continue;
            bool show = i < need;
            if (g->activeSelf() != show) g->SetActive(show);
            if (!show) continue;
            int k = dir * (i + 1);
            // Every other copy mirrored, so each edge meets its own mirror image.
            bool mirrored = (k % 2) != 0;
            auto* r = g->GetComponent<engine::SpriteRenderer>();
            r->sprite = sp;
            r->color = own->color;
            r->flipY = own->flipY;
            r->flipX = own->flipX != mirrored;
            r->sortingLayerName = own->sortingLayerName;
            r->sortingOrder = own->sortingOrder;
            r->rendererEnabled = own->rendererEnabled;
            // Each copy overlaps its neighbour by a pixel and a half, so no sky shows
            // through where two soft picture edges meet.
            float lx = (mirrored ? L + R + k * W : k * W) - k * overlap;
            if (own->flipX) lx = -lx;
            Vec3 p{lx, 0, 0};
            if (g->transform()->localPosition() != p) g->transform()->SetLocalPosition(p);
        }
    };
    place(left_, needL, -1);
    place(right_, needR, 1);
}

void KeepWidthInView::Start() {
    if (auto* c = GetComponent<engine::Camera>()) authored_ = c->orthographicSize;
    authoredAt_ = transform()->position();
    if (auto* p = picture.get()) narrowPicture_ = p->sprite;
    Update();
}

void KeepWidthInView::Update() {
    auto* c = GetComponent<engine::Camera>();
    int w = engine::Screen::width(), h = engine::Screen::height();
    if (!c || w <= 0 || h <= 0 || authored_ <= 0) return;
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    bool across = minAspect > 0 && aspect >= minAspect && keepMax.x > keepMin.x && keepMax.y > keepMin.y;
    if (auto* p = picture.get(); p && widePicture) {
        const engine::Sprite* want = across ? widePicture : narrowPicture_;
        if (p->sprite != want) p->sprite = want;
    }
    across_ = across;
    if (across) {
        LayOutAcross(*c, w, h);
        return;
    }
    if (transform()->position() != authoredAt_) transform()->SetPosition(authoredAt_);
    c->orthographicSize = std::max(authored_, width * 0.5f / aspect);
}

void KeepWidthInView::LayOutAcross(engine::Camera& c, int w, int h) {
    engine::Canvas* cv = canvas.get();
    float k = cv ? cv->scaleFactor() : static_cast<float>(h) / 1920.0f;
    float panel = std::clamp(panelWidth * k, 0.0f, 0.6f * static_cast<float>(w));
    float regionW = static_cast<float>(w) - panel, H = static_cast<float>(h);
    float boxW = keepMax.x - keepMin.x, boxH = keepMax.y - keepMin.y;
    float ppw = std::min(regionW / boxW, H / boxH);  // pixels per world unit
    c.orthographicSize = H * 0.5f / ppw;
    // The box's centre on the middle of the part right of the panel.
    float cx = (keepMin.x + keepMax.x) * 0.5f - (panel * 0.5f) / ppw;
    float cy = (keepMin.y + keepMax.y) * 0.5f;
    // No edge of the picture inside the view where the picture is large enough: upright the
    // box fits the view and lies on the picture, so the clamp keeps it whole; sideways the
    // picture has ground to spare beyond the column.
    if (auto* p = picture.get(); p && p->sprite) {
        engine::Bounds b = p->bounds();
        float halfH = c.orthographicSize, halfW = halfH * static_cast<float>(w) / H;
        if (b.max().y - b.min().y >= 2 * halfH) cy = std::clamp(cy, b.min().y + halfH, b.max().y - halfH);
        if (b.max().x - b.min().x >= 2 * halfW) cx = std::clamp(cx, b.min().x + halfW, b.max().x - halfW);
    }
    Vec3 at{cx, cy, authoredAt_.z};
    if (transform()->position() != at) transform()->SetPosition(at);
}

void FillView::Start() { authored_ = transform()->localScale(); }

void FillView::LateUpdate() {
    auto* r = GetComponent<engine::SpriteRenderer>();
    const engine::Sprite* sp = r ? r->sprite : nullptr;
    ViewBox view = MainView();
    if (!sp || sp->pixelsPerUnit <= 0 || sp->width <= 0 || sp->height <= 0 || !view.ok) return;
    engine::Transform* pt = transform()->parent();
    Vec3 parentScale = pt ? pt->lossyScale() : Vec3{1, 1, 1};
    Vec3 c = InCameraSpace(transform()->position());
    // Each edge of the picture, about its pivot, must lie beyond the view's edge.
    float ppu = sp->pixelsPerUnit;
    float left = sp->pivot.x / ppu, right = (sp->width - sp->pivot.x) / ppu;
    float down = sp->pivot.y / ppu, up = (sp->height - sp->pivot.y) / ppu;
    // The world scale each edge asks for; an edge on the pivot itself can never move out.
    float need = 0;
    auto ask = [&](float gap, float extent) {
        if (extent > 0) need = std::max(need, gap / extent);
    };
    ask(c.x + view.halfW, left);
    ask(view.halfW - c.x, right);
    ask(c.y + view.halfH, down);
    ask(view.halfH - c.y, up);
    need *= overscan;
    // Uniform growth of the authored scale, never below it.
    float ax = std::fabs(authored_.x) * std::max(std::fabs(parentScale.x), 1e-6f);
    float ay = std::fabs(authored_.y) * std::max(std::fabs(parentScale.y), 1e-6f);
    float k = std::max({1.0f, need / std::max(ax, 1e-6f), need / std::max(ay, 1e-6f)});
    Vec3 s{authored_.x * k, authored_.y * k, authored_.z};
    if (transform()->localScale() != s) transform()->SetLocalScale(s);
}

// ---- pan button -----------------------------------------------------------------------------

void PanButtonController::Start() {
    isPanning = false;
    if (engine::GameObject* cam = engine::Objects::FindWithTag("MainCamera")) {
        cameraTransform = cam->transform();
        follow_alpaca_script = cam->GetComponent<FollowAlpaca>();
    }
    SetPanBorder(false);
    boardPoints_.clear();
    engine::GameObject* board = engine::Objects::Find("Board");
    engine::Transform* t = cameraTransform.get();
    if (!board || !t) return;
    Vec3 right = t->rotation() * Vec3::right(), up = t->rotation() * Vec3::up();
    for (const engine::Transform* c : board->transform()->children())
        boardPoints_.push_back({engine::Dot(c->position(), right), engine::Dot(c->position(), up)});
}

void PanButtonController::panButtonClicked() {
    if (auto* s = panClickSound.get()) s->Play();
    setIsPanning(!isPanning);
}

void PanButtonController::setIsPanning(bool set) {
    isPanning = set;
    if (auto* f = follow_alpaca_script.get()) f->SetEnabled(!set);
    if (auto* img = panImage.get()) img->sprite = set ? panSpriteSelected : panSpriteUnselected;
    SetPanBorder(set);
}

void PanButtonController::MoveCamera(int dir) {
    engine::Transform* t = cameraTransform.get();
    if (!t) return;
    float d = panSpeed * engine::Time::deltaTime();
    Vec3 step;
    switch (dir) {
        case 0: step = {-d, 0, 0}; break;
        case 1: step = {0, 0, d}; break;
        case 2: step = {d, 0, 0}; break;
        case 3: step = {0, 0, -d}; break;
        default: return;
    }
    t->SetPosition(t->position() + step);
    ClampToBoard();
}

void PanButtonController::ClampToBoard() {
    engine::Transform* t = cameraTransform.get();
    if (!t || boardPoints_.empty()) return;
    // In the plane of the screen: moving along the camera's right and up keeps its depth.
    Vec3 right = t->rotation() * Vec3::right(), up = t->rotation() * Vec3::up();
    const engine::Camera* c = t->gameObject()->GetComponent<engine::Camera>();
    float hh = c ? c->orthographicSize : 0, hw = hh * Aspect();
    Vec3 cam = t->position();
    engine::Vec2 at{engine::Dot(cam, right), engine::Dot(cam, up)};
    // The centres whose view holds a block's middle form a box of the view's size around each
    // block; go to the nearest point of the nearest box (none to go while inside one).
    engine::Vec2 best = at;
    float bestDist = -1;
    for (engine::Vec2 p : boardPoints_) {
        engine::Vec2 q{std::clamp(at.x, p.x - hw, p.x + hw), std::clamp(at.y, p.y - hh, p.y + hh)};
        float d = (q - at).magnitude();
        if (bestDist < 0 || d < bestDist) best = q, bestDist = d;
        if (d == 0) return;
    }
    t->SetPosition(cam + right * (best.x - at.x) + up * (best.y - at.y));
}

void PanButtonController::SetPanBorder(bool set) {
    for (auto* b : {panBorderA.get(), panBorderB.get(), panBorderC.get(), panBorderD.get()})
        if (b) b->SetActive(set);
}

// ---- zoom ------------------------------------------------------------------------------------

void Zoomer::Start() {
    engine::Camera* c = cam.get();
    ZOOM_IN_AMNT = c ? c->orthographicSize : 7.5f;
    ZOOM_OUT_AMNT = ZOOM_IN_AMNT + zAmount_half;
    zState = ZoomState::ZOOMED_IN;
    lerp_timer = 0;
    background = engine::Objects::Find("Background_mid_mtns");
    if (!background) background = engine::Objects::Find("Background_peaks");
    if (engine::GameObject* pb = engine::Objects::Find("Pan Butt")) {
        pan_ctrlr = pb->GetComponent<PanButtonController>();
        panTransform = pb->GetComponent<engine::RectTransform>();
        if (auto* rt = panTransform.get()) {
            panPosInitial = {rt->anchoredPosition.x, rt->anchoredPosition.y, 0};
            panPosFinal = {rt->anchoredPosition.x, rt->anchoredPosition.y - panDropHeight, 0};
        }
    }
    if (engine::GameObject* bg = background.get())
        if (auto* sb = bg->GetComponent<ScaleBackground>()) sb->SetZoomAmount(ZOOM_IN_AMNT, ZOOM_OUT_AMNT);
}

void Zoomer::OpenWide() {
    if (!cam) return;
    Arrive(ZoomState::ZOOMED_OUT);
}

void Zoomer::toggleZoom() {
    lerp_timer = 0;
    if (zState == ZoomState::ZOOMING_OUT || zState == ZoomState::ZOOMED_OUT) {
        zState = ZoomState::ZOOMING_IN;
        if (auto* s = zoomInSound.get()) s->Play();
    } else {
        zState = ZoomState::ZOOMING_OUT;
        if (auto* s = zoomOutSound.get()) s->Play();
    }
}

void Zoomer::moveCam(float start, float end) {
    engine::Camera* c = cam.get();
    if (!c) return;
    c->orthographicSize = start + (end - start) * engine::Clamp01(lerp_timer);
    if (engine::GameObject* bg = background.get())
        if (auto* sb = bg->GetComponent<ScaleBackground>()) sb->Scale();
}

void Zoomer::MovePanButton(Vec3 goal) {
    engine::RectTransform* rt = panTransform.get();
    if (!rt) return;
    float f = engine::Clamp01(lerp_timer);
    engine::Vec2 p = rt->anchoredPosition;
    rt->anchoredPosition = {p.x + (goal.x - p.x) * f, p.y + (goal.y - p.y) * f};
}

// Arriving within the closeness snaps to the goal, so repeated zooms never drift.
void Zoomer::Arrive(ZoomState state) {
    zState = state;
    bool out = state == ZoomState::ZOOMED_OUT;
    lerp_timer = 1;
    if (cam) moveCam(cam->orthographicSize, out ? ZOOM_OUT_AMNT : ZOOM_IN_AMNT);
    if (pan_ctrlr) MovePanButton(out ? panPosFinal : panPosInitial);
    lerp_timer = 0;
}

void Zoomer::Update() {
    engine::Camera* c = cam.get();
    float dt = engine::Time::deltaTime();
    switch (zState) {
        case ZoomState::ZOOMING_OUT:
            lerp_timer += ZOOM_SPEED * dt;
            if (c) moveCam(c->orthographicSize, ZOOM_OUT_AMNT);
            if (pan_ctrlr) MovePanButton(panPosFinal);
            if (c && std::fabs(ZOOM_OUT_AMNT - c->orthographicSize) <= ZOOM_CLOSENESS) Arrive(ZoomState::ZOOMED_OUT);
            break;
        case ZoomState::ZOOMING_IN:
            lerp_timer += ZOOM_SPEED * dt;
            if (c) moveCam(c->orthographicSize, ZOOM_IN_AMNT);
            if (auto* p = pan_ctrlr.get()) {
                p->setIsPanning(false);
                MovePanButton(panPosInitial);
            }
            if (c && std::fabs(ZOOM_IN_AMNT - c->orthographicSize) <= ZOOM_CLOSENESS) Arrive(ZoomState::ZOOMED_IN);
            break;
        case ZoomState::ZOOMED_IN:
        case ZoomState::ZOOMED_OUT: lerp_timer = 0; break;
    }
}

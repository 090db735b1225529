#include "platform/backend/screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

namespace engine {

OffscreenSurface::~OffscreenSurface() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

bool OffscreenSurface::Create(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "the screen has no size";
        return false;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (!renderer_) {
        if (error) *error = std::string("cannot make an off-screen surface: ") + SDL_GetError();
        return false;
    }
    return true;
}

void OffscreenSurface::Flush() {
    if (renderer_) SDL_RenderFlush(renderer_);
}

Rgba OffscreenSurface::PixelAt(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {0, 0, 0, 1};
    Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(p, surface_->format, &r, &g, &b);
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

bool OffscreenSurface::SavePng(const std::string& path, std::string* error) const {
    if (!surface_ || IMG_SavePNG(surface_, path.c_str()) != 0) {
        if (error) *error = path + ": cannot write the screenshot: " + IMG_GetError();
        return false;
    }
    return true;
}

bool WriteScreenshot(Engine& e, const std::string& path, std::string* error) {
    OffscreenSurface target;
    if (!target.Create(e.screenWidth, e.screenHeight, error)) return false;
    Renderer2D r;
    if (!r.Init(target.renderer(), error)) return false;
    r.settleFrames = 1;
    r.Draw(e);
    target.Flush();
    bool ok = target.SavePng(path, error);
    r.ReleaseTextures();  // before the renderer they belong to goes
    return ok;
}

}  // namespace engine

/*
 * Draws one frame of an Engine with SDL's software renderer and stores it as a PNG.
 * WriteScreenshot makes an OffscreenSurface, lets a Renderer2D draw into it, and passes the
 * surface to SavePngFile, which encodes into a string through a custom SDL stream before anything
 * is written to the path. Drawing must be flushed before the pixels are read, and textures
 * released before the SDL renderer is destroyed.
 */
#include "platform/backend/screenshot.h"
#include "platform/engine.h"

#include <SDL.h>
#include <SDL_image.h>

#include "platform/file_io.h"

namespace engine {

namespace {
// An SDL stream that appends to a string, so a PNG can be made in memory first.
size_t AppendToString(SDL_RWops* rw, const void* p, size_t size, size_t n) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(p), size * n);
    // SDL counts written objects here, not bytes; a result below n would mean a failed write.
    return n;
}
Sint64 StringStreamSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
}
Sint64 StringStreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    // Only "where am I" is answered: the encoder writes straight through.
    if (offset == 0 && whence == RW_SEEK_CUR) return StringStreamSize(rw);
    return -1;
}
int CloseStringStream(SDL_RWops* rw) {
    // Frees the stream alone: the string is a local of SavePngFile, which still reads it
    // afterwards.
    SDL_FreeRW(rw);
    return 0;
}
}  // namespace

bool SavePngFile(SDL_Surface* surface, const std::string& path, std::string* error) {
    std::string bytes;
    // A null surface takes the same exit as a failed allocation.
    SDL_RWops* rw = surface ? SDL_AllocRW() : nullptr;
    if (!rw) {
        if (error) *error = Printable(path) + ": cannot write the screenshot: " + SDL_GetError();
        return false;
    }
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &bytes;
    rw->write = AppendToString;
    rw->size = StringStreamSize;
    rw->seek = StringStreamSeek;
    rw->read = nullptr;
    rw->close = CloseStringStream;
    // The 1 makes the encoder close rw, through CloseStringStream, so it is not freed here.
    if (IMG_SavePNG_RW(surface, rw, 1) != 0 || bytes.empty()) {
        if (error) *error = Printable(path) + ": cannot write the screenshot: " + IMG_GetError();
        return false;
    }
    std::string werr;
    if (!WriteOutputFile(path, bytes, werr)) {
        if (error) *error = werr;
        return false;
    }
    return true;
}

OffscreenSurface::~OffscreenSurface() {
    // The renderer draws into the surface, so it goes first.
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
    // renderer_ is still null when the surface failed, so one test covers both steps.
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
    // pitch is in bytes and a row may be padded, so rows are stepped by pitch / 4, not by width:
    // with a pitch of 400, pixel (3, 2) is word 2 * 100 + 3 = 203.
    Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
    Uint8 r, g, b;
    SDL_GetRGB(p, surface_->format, &r, &g, &b);
    return {r / 255.0f, g / 255.0f, b / 255.0f, 1};
}

bool OffscreenSurface::SavePng(const std::string& path, std::string* error) const {
    return SavePngFile(surface_, path, error);
}

bool WriteScreenshot(Engine& e, const std::string& path, std::string* error) {
    // Declared before r, so r is destroyed while the surface and its renderer still exist.
    OffscreenSurface target;
    if (!target.Create(e.screenWidth, e.screenHeight, error)) return false;
    Renderer2D r;
    if (!r.Init(target.renderer(), error, target.surface())) return false;
    r.settleFrames = 1;
    r.Draw(e);
    target.Flush();
    bool ok = target.SavePng(path, error);
    r.ReleaseTextures();  // before the renderer they belong to goes
    return ok;
}

}  // namespace engine

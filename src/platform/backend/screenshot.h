// Screenshots: the frame drawn by the window's renderer code onto a software surface.
// Needs no display, no video subsystem and no GPU.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/renderer.h"
#include "platform/component.h"

struct SDL_Surface;

namespace engine {

// A software surface and an SDL renderer over it (XRGB, no alpha).
class OffscreenSurface {
public:
    OffscreenSurface() = default;
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool Create(int width, int height, std::string* error);
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Surface* surface() const { return surface_; }
    // Finishes pending drawing; call before reading pixels.
    void Flush();
    // The colour at a pixel, counted from the TOP-left as SDL does; black outside.
    Rgba PixelAt(int x, int y) const;
    bool SavePng(const std::string& path, std::string* error) const;

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

// Encodes the surface as PNG in memory and writes it whole (see WriteOutputFile); false with
// a one-line message when either fails.
bool SavePngFile(SDL_Surface* surface, const std::string& path, std::string* error);

// Renders the engine's current frame at its screen size and writes it as a PNG.
bool WriteScreenshot(Engine& e, const std::string& path, std::string* error);

}  // namespace engine

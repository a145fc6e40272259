#pragma once

#include <cstdint>
#include <string>

namespace Tarn {

/**
 * What an engine window looks like: title, position, size, display and SDL window flags.
 *
 * Handed to WindowManager::createWindow as the creation request, and kept by every window as
 * the mirror of its SDL window (changed through the window's setters and applied once per
 * frame). Setters chain:
 *
 *     WindowOptions options;
 *     options.setDisplayIndex(0).setWidth(1280).setHeight(800).setResizable(true);
 *
 * Positions, sizes and the display index are 16-bit: wider values are truncated. On a display
 * index in range, x and y are offsets from that display's top-left corner, and at creation -1
 * centres the window on the display and -2 lets the system place it there.
 */
class WindowOptions {
public:
    // The flag bits this record names (SDL's window flags, bit for bit).
    static constexpr std::uint32_t FLAG_FULLSCREEN = 0x1;
    static constexpr std::uint32_t FLAG_HIDDEN = 0x8;
    static constexpr std::uint32_t FLAG_BORDERLESS = 0x10;
    static constexpr std::uint32_t FLAG_RESIZABLE = 0x20;
    static constexpr std::uint32_t FLAG_MINIMIZED = 0x40;
    static constexpr std::uint32_t FLAG_MAXIMIZED = 0x80;
    static constexpr std::uint32_t FLAG_INPUT_GRABBED = 0x100;
    static constexpr std::uint32_t FLAG_ALLOW_HIGH_DPI = 0x2000;

    std::string title;

    WindowOptions& setX(int x) noexcept {
        mX = std::int16_t(x);
        return *this;
    }
    WindowOptions& setY(int y) noexcept {
        mY = std::int16_t(y);
        return *this;
    }
    WindowOptions& setWidth(int width) noexcept {
        mWidth = std::int16_t(width);
        return *this;
    }
    WindowOptions& setHeight(int height) noexcept {
        mHeight = std::int16_t(height);
        return *this;
    }
    WindowOptions& setDisplayIndex(int index) noexcept {
        mDisplayIndex = std::int16_t(index);
        return *this;
    }
    /// Replaces the whole flag word.
    WindowOptions& setFlags(std::uint32_t flags) noexcept {
        mFlags = flags;
        return *this;
    }

    WindowOptions& setFullscreen(bool on) noexcept { return setFlag(FLAG_FULLSCREEN, on); }
    WindowOptions& setHidden(bool on) noexcept { return setFlag(FLAG_HIDDEN, on); }
    WindowOptions& setBorderless(bool on) noexcept { return setFlag(FLAG_BORDERLESS, on); }
    WindowOptions& setResizable(bool on) noexcept { return setFlag(FLAG_RESIZABLE, on); }
    WindowOptions& setMinimized(bool on) noexcept { return setFlag(FLAG_MINIMIZED, on); }
    WindowOptions& setMaximized(bool on) noexcept { return setFlag(FLAG_MAXIMIZED, on); }
    WindowOptions& setInputGrabbed(bool on) noexcept { return setFlag(FLAG_INPUT_GRABBED, on); }
    WindowOptions& setAllowHighDPI(bool on) noexcept { return setFlag(FLAG_ALLOW_HIGH_DPI, on); }

    std::string& getTitle() noexcept { return title; }
    const std::string& getTitle() const noexcept { return title; }
    std::int16_t getX() const noexcept { return mX; }
    std::int16_t getY() const noexcept { return mY; }
    std::int16_t getWidth() const noexcept { return mWidth; }
    std::int16_t getHeight() const noexcept { return mHeight; }
    std::int16_t getDisplayIndex() const noexcept { return mDisplayIndex; }
    std::uint32_t getFlags() const noexcept { return mFlags; }

    bool isFullscreen() const noexcept { return (mFlags & FLAG_FULLSCREEN) != 0; }
    bool isHidden() const noexcept { return (mFlags & FLAG_HIDDEN) != 0; }
    bool isBorderless() const noexcept { return (mFlags & FLAG_BORDERLESS) != 0; }
    bool isResizable() const noexcept { return (mFlags & FLAG_RESIZABLE) != 0; }
    bool isMinimized() const noexcept { return (mFlags & FLAG_MINIMIZED) != 0; }
    bool isMaximized() const noexcept { return (mFlags & FLAG_MAXIMIZED) != 0; }
    bool isInputGrabbed() const noexcept { return (mFlags & FLAG_INPUT_GRABBED) != 0; }
    bool isAllowHighDPI() const noexcept { return (mFlags & FLAG_ALLOW_HIGH_DPI) != 0; }

    /// The process-wide default record (used when a window is made without options).
    static WindowOptions& getDefault();
    /// Copies a record, title included, into the default record.
    static void setDefault(const WindowOptions& options);
    /// Copies the default record, title included, into this one.
    WindowOptions& resetToDefault();

private:
    WindowOptions& setFlag(std::uint32_t bit, bool on) noexcept {
        mFlags = on ? (mFlags | bit) : (mFlags & ~bit);
        return *this;
    }

    std::int16_t mX = 0;
    std::int16_t mY = 0;
    std::int16_t mWidth = 0;
    std::int16_t mHeight = 0;
    std::int16_t mDisplayIndex = -1;
    std::uint32_t mFlags = 0;
};

} // namespace Tarn

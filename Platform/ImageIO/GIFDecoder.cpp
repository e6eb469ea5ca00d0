// GIF over giflib: the first frame only, composited onto the transparent logical screen.

#include "Platform/ImageIO/detail/Decoding.hpp"

#include <gif_lib.h>

#include <optional>
#include <vector>

namespace dv::gfx::detail {

namespace {

// giflib's input callback: DGifOpen keeps the ByteReader passed to it as UserData, and each read
// copies up to `n` bytes from it, returning the count ByteReader::read reports; a negative request
// reads nothing.
int readBytes(GifFileType* gif, GifByteType* out, int n) {
    if (n < 0) return 0;
    return static_cast<int>(static_cast<ByteReader*>(gif->UserData)->read(out, static_cast<std::size_t>(n)));
}

// Owns the giflib handle for one decode, so every early return in the functions below closes it;
// `file` stays null when DGifOpen fails, and callers check that before anything else.
struct Gif {
    GifFileType* file = nullptr;
    explicit Gif(ByteReader& reader) {
        int error = 0;
        file = DGifOpen(&reader, readBytes, &error);
    }
    ~Gif() {
        int error = 0;
        if (file) DGifCloseFile(file, &error);
    }
};

// Moves past extension blocks up to the first image descriptor, noting the transparent
// colour of a graphics control block. False when the file ends first.
bool seekFirstImage(GifFileType* gif, int& transparent) {
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == IMAGE_DESC_RECORD_TYPE) return DGifGetImageDesc(gif) != GIF_ERROR;
        if (type == TERMINATE_RECORD_TYPE) return false;
        if (type != EXTENSION_RECORD_TYPE) continue;
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr) {
            GraphicsControlBlock gcb;
            // Each graphics control block before the image overwrites `transparent`, so the last
            // one seen wins; with none it keeps the caller's value.
            if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) != GIF_ERROR) transparent = gcb.TransparentColor;
        }
        // The extension's remaining sub-blocks must be drained until giflib hands back null, or
        // the next DGifGetRecordType would read from inside this extension.
        while (ext != nullptr) {
            if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
        }
    }
}

}  // namespace

std::optional<HeaderInfo> readGIFHeader(std::span<const std::uint8_t> d) {
    // 13 bytes is the six-byte signature plus the seven-byte logical screen descriptor, whose
    // little-endian width and height sit at offsets 6 and 8. For a 100 × 50 screen: wholePixels
    // 5000, heldBytes 5000 + 400 = 5400, decodedPixels 10000.
    if (d.size() < 13) return std::nullopt;
    HeaderInfo info;
    info.properties.pixelWidth = le16(d.data() + 6);
    info.properties.pixelHeight = le16(d.data() + 8);
    // The logical screen is laid out whole, row by row, while the first frame is laid onto
    // it; the frame's colour indices are held whole (a byte each), a screen row as pixels.
    info.wholePixels = info.properties.pixelWidth * info.properties.pixelHeight;
    info.heldBytes = info.wholePixels + info.properties.pixelWidth * 4;
    // The frame is decoded whole, then laid out row by row.
    info.decodedPixels = info.wholePixels * 2;
    return info;
}

namespace {

// The first frame's descriptor and colour map, reached past the extensions before it.
struct FirstFrame {
    const GifImageDesc* desc = nullptr;
    const ColorMapObject* map = nullptr;
    int transparent = NO_TRANSPARENT_COLOR;
};

// The frame's own colour map takes precedence over the global one. The area is checked against the
// byte limit as well, because decodeGIF holds one byte per frame pixel.
std::optional<FirstFrame> firstFrame(GifFileType* gif) {
    FirstFrame frame;
    if (!seekFirstImage(gif, frame.transparent)) return std::nullopt;
    frame.desc = &gif->Image;
    frame.map = frame.desc->ColorMap ? frame.desc->ColorMap : gif->SColorMap;
    if (frame.map == nullptr || frame.desc->Width < 1 || frame.desc->Height < 1) return std::nullopt;
    const std::int64_t area = static_cast<std::int64_t>(frame.desc->Width) * frame.desc->Height;
    if (area > DecodeLimits::maxWholeDecodePixels || area > DecodeLimits::maxDecodeBytes) return std::nullopt;
    return frame;
}

}  // namespace

// A quick probe: it reaches the first frame and decodes just its first row, into a buffer one
// frame width wide.
bool gifFirstRowDecodes(std::span<const std::uint8_t> data) {
    ByteReader reader{data};
    Gif gif(reader);
    if (gif.file == nullptr) return false;
    const auto frame = firstFrame(gif.file);
    if (!frame) return false;
    std::vector<GifPixelType> row(static_cast<std::size_t>(frame->desc->Width));
    return DGifGetLine(gif.file, row.data(), frame->desc->Width) != GIF_ERROR;
}

bool decodeGIF(std::span<const std::uint8_t> data, const ImageProperties& p, Bitmap& out) {
    ByteReader reader{data};
    Gif gif(reader);
    if (gif.file == nullptr) return false;
    const auto first = firstFrame(gif.file);
    if (!first) return false;
    const GifImageDesc& desc = *first->desc;
    const ColorMapObject* map = first->map;
    const int transparent = first->transparent;
    const std::int64_t frameArea = static_cast<std::int64_t>(desc.Width) * desc.Height;
    // The frame's colour indices, in display row order.
    std::vector<GifPixelType> frame(static_cast<std::size_t>(frameArea), static_cast<GifPixelType>(transparent < 0 ? 0 : transparent));
    countPixelBuffer();
    int rowsRead = 0;
    auto readRow = [&](int y) {
        return DGifGetLine(gif.file, frame.data() + static_cast<std::size_t>(y) * desc.Width, desc.Width) != GIF_ERROR;
    };
    bool complete = true;
    if (desc.Interlace) {
        // Interlaced rows arrive in four passes: 0, 8, 16…; then 4, 12…; then 2, 6, 10…; then the
        // odd rows. Each is read straight into its display position.
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4 && complete; ++pass) {
            for (int y = start[pass]; y < desc.Height; y += step[pass]) {
                if (!readRow(y)) { complete = false; break; }
                ++rowsRead;
            }
        }
    } else {
        for (int y = 0; y < desc.Height; ++y) {
            if (!readRow(y)) { complete = false; break; }
            ++rowsRead;
        }
    }
    // Any row at all counts as success: a file cut short shows what it had.
    if (rowsRead == 0) return false;
    const int sw = static_cast<int>(p.pixelWidth), sh = static_cast<int>(p.pixelHeight);
    AreaScaler scaler(sw, sh, out);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(sw));
    // Every row of the logical screen reaches the scaler, which needs exactly its input height.
    // Pixels outside the frame, or transparent, stay 0. A frame at Left 10 puts fx 0 at x 10, and
    // columns past the screen's edge are dropped.
    for (int y = 0; y < sh; ++y) {
        std::fill(row.begin(), row.end(), 0u);
        const int fy = y - desc.Top;
        if (fy >= 0 && fy < desc.Height) {
            const GifPixelType* indices = frame.data() + static_cast<std::size_t>(fy) * desc.Width;
            for (int fx = 0; fx < desc.Width; ++fx) {
                const int x = desc.Left + fx;
                if (x < 0 || x >= sw) continue;
                const int index = indices[fx];
                // Indices beyond the colour map's size are skipped rather than read out of bounds.
                if (index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                // Alpha is always 255 here, so these words need no premultiplying.
                row[static_cast<std::size_t>(x)] = 0xFF000000u | (std::uint32_t{c.Red} << 16) | (std::uint32_t{c.Green} << 8) | c.Blue;
            }
        }
        scaler.addRow(row.data());
    }
    return true;
}

}  // namespace dv::gfx::detail

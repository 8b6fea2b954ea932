#include "vcl/Picture.h"

#include <wincodec.h>

#include <cstring>

#include "base/Reports.h"
#include "vcl/Graphics.h"
#include "win/ComPtr.h"

namespace vcl {
namespace {

#define TSU_CHECK(call)                                              \
    do {                                                             \
        if (FAILED(call)) return base::reports::PictureUnreadable(); \
    } while (false)

bool IsAlphaFormat(const WICPixelFormatGUID& format) {
    for (const GUID& alpha :
         {GUID_WICPixelFormat32bppBGRA, GUID_WICPixelFormat32bppRGBA, GUID_WICPixelFormat32bppPBGRA,
          GUID_WICPixelFormat64bppRGBA, GUID_WICPixelFormat64bppBGRA}) {
        if (IsEqualGUID(format, alpha)) return true;
    }
    return false;
}

}  // namespace

base::Status TPicture::LoadPng(const void* data, std::size_t size) {
    win::ComPtr<IWICImagingFactory> factory;
    TSU_CHECK(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put())));
    win::ComPtr<IWICStream> stream;
    TSU_CHECK(factory->CreateStream(stream.put()));
    TSU_CHECK(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)),
                                           static_cast<DWORD>(size)));
    win::ComPtr<IWICBitmapDecoder> decoder;
    TSU_CHECK(factory->CreateDecoderFromStream(stream.get(), &GUID_ContainerFormatPng,
                                               WICDecodeMetadataCacheOnDemand, decoder.put()));
    win::ComPtr<IWICBitmapFrameDecode> frame;
    TSU_CHECK(decoder->GetFrame(0, frame.put()));
    WICPixelFormatGUID format{};
    TSU_CHECK(frame->GetPixelFormat(&format));
    UINT width = 0, height = 0;
    TSU_CHECK(frame->GetSize(&width, &height));
    win::ComPtr<IWICFormatConverter> converter;
    TSU_CHECK(factory->CreateFormatConverter(converter.put()));
    TSU_CHECK(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                    WICBitmapDitherTypeNone, nullptr, 0.0,
                                    WICBitmapPaletteTypeCustom));

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    win::UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return base::reports::OutOfSystemResources();
    const UINT stride = width * 4;
    TSU_CHECK(converter->CopyPixels(nullptr, stride, stride * height, static_cast<BYTE*>(bits)));

    dc_.reset();
    bitmap_ = std::move(bitmap);
    dc_.reset(CreateCompatibleDC(nullptr));
    SelectObject(dc_.get(), bitmap_.get());
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    hasAlpha_ = IsAlphaFormat(format);
    return {};
}

void TPicture::Draw(HDC dc, int x, int y) const {
    if (!dc_) return;
    if (hasAlpha_) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        GdiAlphaBlend(dc, x, y, width_, height_, dc_.get(), 0, 0, width_, height_, blend);
    } else {
        BitBlt(dc, x, y, width_, height_, dc_.get(), 0, 0, SRCCOPY);
    }
}

}  // namespace vcl

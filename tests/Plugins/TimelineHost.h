#pragma once

// The host's side of a render as a test drives it: a generated timeline (a white flash in the top quarter of
// the picture on the first frame of every second, a 1 kHz beep of 50 ms at every second) in the host's
// layouts, progress with an optional cancel and an optional call back into the plug-in, and the message boxes
// it was asked to show.
#include "HostInterfaces.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

// Runs call on a thread of its own and ends the process when it has not returned within limit: a hang then
// fails the test run instead of stopping it.
template <typename Call> void finishesWithin(std::chrono::seconds limit, const char* what, Call&& call) {
    std::promise<void> done;
    auto finished = done.get_future();
    std::thread thread([&] {
        call();
        done.set_value();
    });
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not return within %lld s\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(1);
    }
    thread.join();
}

class TimelineHost final : public Vegas::IRenderHost {
public:
    struct Message {
        std::u16string title;
        std::u16string text;
        LONG icon;
    };

    static constexpr double BeepSeconds = 0.05;
    static constexpr double BeepFrequency = 1000.0;
    static constexpr double BeepAmplitude = 0.5;

    TimelineHost(const Vegas::RenderVideoFormat& video, const Vegas::RenderAudioFormat& audio)
        : video(video)
        , audio(audio) {}

    // Progress answers "cancelled" once this many microseconds are written (never when negative).
    std::int64_t cancelAt = -1;
    // Called from Progress, as a host calls the plug-in again from inside its callback.
    std::function<void()> onProgress;
    std::vector<Message> messages;
    int framesAsked = 0;
    std::int64_t samplesAsked = 0;
    std::int64_t nextSample = 0;
    bool audioInOrder = true;
    int progressCalls = 0;

    static int bytesPerPixel(LONG layout) {
        switch (Vegas::PixelLayout(layout)) {
        case Vegas::PixelLayout::Bgr8BottomUp:
            return 3;
        case Vegas::PixelLayout::Bgra16TopDown:
            return 8;
        default:
            return 4;
        }
    }
    static bool bottomUp(LONG layout) {
        return layout == LONG(Vegas::PixelLayout::Bgra8BottomUp) ||
               layout == LONG(Vegas::PixelLayout::Bgr8BottomUp);
    }
    static int bytesPerSample(LONG layout) {
        return layout == LONG(Vegas::SampleLayout::Int16Interleaved) ? 2 : 4;
    }
    bool flashes(LONGLONG index) const {
        return (index * video.rateDenominator) % video.rateNumerator < video.rateDenominator;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = IsEqualGUID(riid, IID_IUnknown) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE GetVideoFrame(LONGLONG index, const BYTE** pixels, LONG* stride) override {
        ++framesAsked;
        if (index < 0 || index >= video.frameCount) {
            return E_INVALIDARG;
        }
        const int pixelBytes = bytesPerPixel(video.pixelLayout);
        // Rows padded to 4 bytes, as a DIB stores them.
        const LONG rowBytes = (video.width * pixelBytes + 3) / 4 * 4;
        picture.assign(std::size_t(rowBytes) * std::size_t(video.height), 0);
        for (LONG row = 0; row < video.height; ++row) {
            // Row 0 is the top of the picture; bottom-up layouts store it last.
            const bool white = flashes(index) && row < video.height / 4;
            const LONG stored = bottomUp(video.pixelLayout) ? video.height - 1 - row : row;
            BYTE* line = picture.data() + std::size_t(stored) * std::size_t(rowBytes);
            std::memset(line, white ? 0xFF : 0x10, std::size_t(video.width) * std::size_t(pixelBytes));
        }
        *pixels = picture.data();
        *stride = rowBytes;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetAudio(LONGLONG first, LONG count, BYTE* buffer, LONG bufferBytes) override {
        const LONG channels = audio.channels;
        const int sampleBytes = bytesPerSample(audio.sampleLayout);
        if (first < 0 || count < 0 || first + count > audio.sampleCount ||
            bufferBytes < count * channels * sampleBytes) {
            return E_INVALIDARG;
        }
        audioInOrder = audioInOrder && first == nextSample;
        nextSample = first + count;
        samplesAsked += count;
        const bool planar = audio.sampleLayout == LONG(Vegas::SampleLayout::Float32Planar);
        for (LONG i = 0; i < count; ++i) {
            const double value = sampleValue(first + i);
            for (LONG channel = 0; channel < channels; ++channel) {
                const std::size_t position =
                    planar ? std::size_t(channel) * std::size_t(count) + std::size_t(i)
                           : std::size_t(i) * std::size_t(channels) + std::size_t(channel);
                store(buffer + position * std::size_t(sampleBytes), value);
            }
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Progress(LONGLONG done, LONGLONG total) override {
        ++progressCalls;
        lastDone = done;
        lastTotal = total;
        if (onProgress) {
            onProgress();
        }
        return cancelAt >= 0 && done >= cancelAt ? S_FALSE : S_OK;
    }

    HRESULT STDMETHODCALLTYPE ShowMessage(const Vegas::WideChar* title, const Vegas::WideChar* text,
                                          LONG icon) override {
        messages.push_back({toU16(title), toU16(text), icon});
        return S_OK;
    }

    LONGLONG lastDone = 0;
    LONGLONG lastTotal = 0;

private:
    static std::u16string toU16(const Vegas::WideChar* text) {
        std::u16string result;
        for (; text && *text; ++text) {
            result += char16_t(*text);
        }
        return result;
    }

    double sampleValue(std::int64_t sample) const {
        const double seconds = double(sample % audio.sampleRate) / audio.sampleRate;
        if (seconds >= BeepSeconds) {
            return 0.0;
        }
        return BeepAmplitude * std::sin(2.0 * 3.14159265358979323846 * BeepFrequency * seconds);
    }

    void store(BYTE* target, double value) const {
        switch (Vegas::SampleLayout(audio.sampleLayout)) {
        case Vegas::SampleLayout::Int16Interleaved: {
            const auto v = std::int16_t(std::lround(value * 32767.0));
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        case Vegas::SampleLayout::Int32Interleaved: {
            const auto v = std::int32_t(std::llround(value * 2147483647.0));
            std::memcpy(target, &v, sizeof(v));
            break;
        }
        default: {
            const auto v = float(value);
            std::memcpy(target, &v, sizeof(v));
        }
        }
    }

    Vegas::RenderVideoFormat video;
    Vegas::RenderAudioFormat audio;
    std::vector<BYTE> picture;
};

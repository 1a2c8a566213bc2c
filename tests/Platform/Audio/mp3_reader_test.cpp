#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Platform/Audio/mp3_reader.h"
#include "Platform/Audio/mp3_writer.h"
#include "support/heap_bytes.h"
#include "support/wav_capture.h"

using namespace platform;

namespace {

struct stream_case_t {
    uint32_t frames, rate, channels;
};

// The lengths are what Debian's libmpg123 reports after its scan: 1152 samples a frame, untrimmed,
// since the streams carry no info frame.
TEST(Mp3Reader, SilentStreamsGiveTheirRateChannelsAndScannedLength) {
    const stream_case_t cases[] = {{2, 44100, 2}, {10, 44100, 2}, {5, 48000, 1}, {5, 32000, 2}, {3, 48000, 2}};
    for (const stream_case_t& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames " << c.rate << " Hz " << c.channels << " channels");
        const std::vector<uint8_t> bytes = mp3_write_silence(c.frames, c.rate, c.channels);
        ASSERT_EQ(bytes.size(), size_t(c.frames) * mp3_frame_size(c.rate));
        mp3_info_t info;
        mp3_error_t error;
        ASSERT_TRUE(mp3_read_info(bytes.data(), bytes.size(), info, &error)) << error.reason;
        EXPECT_EQ(info.rate, c.rate);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.length, uint64_t(c.frames) * 1152u);
    }
}

TEST(Mp3Reader, InputWithoutAFrameToConfirmGivesNoSoundAndWhereItStopped) {
    const std::vector<uint8_t> lone = mp3_write_silence(1, 44100, 2);
    const std::vector<uint8_t> zeros(1000, 0);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'm', 'p', '3'};
    for (const std::vector<uint8_t>* bytes : {&lone, &zeros, &text}) {
        mp3_info_t info;
        mp3_error_t error;
        EXPECT_FALSE(mp3_read_info(bytes->data(), bytes->size(), info, &error));
        EXPECT_EQ(error.reason, "no MPEG audio frame found");
        EXPECT_LE(error.offset, bytes->size());
        EXPECT_EQ(info.length, 0u);
    }
    mp3_info_t info;
    EXPECT_FALSE(mp3_read_info(nullptr, 0, info));
    EXPECT_FALSE(mp3_read_info(lone.data(), 0, info));
}

// Whatever the damage, the reader answers: a sound no longer than the whole stream, with the rate
// and channels of its frames, or none.
void expect_sound_or_none(const std::vector<uint8_t>& bytes) {
    mp3_info_t info;
    mp3_error_t error;
    if (mp3_read_info(bytes.data(), bytes.size(), info, &error)) {
        EXPECT_GT(info.length, 0u);
        EXPECT_GT(info.rate, 0u);
        EXPECT_GE(info.channels, 1u);
        EXPECT_LE(info.channels, 2u);
    } else {
        EXPECT_FALSE(error.reason.empty());
        EXPECT_LE(error.offset, bytes.size());
    }
}

TEST(Mp3Reader, TruncatedFlippedAndRandomBytesGiveASoundOrNone) {
    const std::vector<uint8_t> whole = mp3_write_silence(4, 48000, 2);
    for (size_t n = 0; n <= whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        mp3_info_t info;
        if (mp3_read_info(cut.data(), cut.size(), info)) {
            EXPECT_EQ(info.rate, 48000u);
            EXPECT_EQ(info.channels, 2u);
            EXPECT_LE(info.length, 4u * 1152u) << n;
        }
    }
    for (size_t i = 0; i < whole.size(); i += 7) {
        std::vector<uint8_t> flipped = whole;
        flipped[i] ^= 0xFF;
        expect_sound_or_none(flipped);
    }
    std::mt19937 random(23);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> noise(size_t(random() % 4096));
        for (uint8_t& b : noise)
            b = uint8_t(random());
        // A frame sync now and then, so the decoder goes past its first look.
        for (size_t i = 0; i + 1 < noise.size(); i += 97)
            noise[i] = 0xFF, noise[i + 1] = 0xFB;
        expect_sound_or_none(noise);
    }
}

// Everything the decoder gives from the start, read `piece` frames at a time.
std::vector<int16_t> read_in_pieces(const std::vector<uint8_t>& bytes, const mp3_info_t& info, uint32_t piece) {
    mp3_decoder_t decoder;
    EXPECT_TRUE(decoder.open(bytes.data(), bytes.size(), info.rate, info.channels));
    std::vector<int16_t> all, out(size_t(piece) * info.channels);
    while (true) {
        const uint32_t n = decoder.read(out.data(), piece);
        all.insert(all.end(), out.begin(), out.begin() + std::ptrdiff_t(n * info.channels));
        if (n < piece) {
            EXPECT_TRUE(decoder.ended());
            EXPECT_EQ(decoder.read(out.data(), piece), 0u); // and stays so
            break;
        }
    }
    return all;
}

// Reads of any size give the same samples as one read of the whole, also where the stream changes
// format and holds a stretch of zeros longer than the decoder looks ahead for a frame: one frame at a
// time the decoder met that stretch with nothing decoded in hand and gave up there, with frames of
// the sound still to come.
TEST(Mp3Decoder, ReadsInPiecesOfAnySizeGiveWhatOneWholeReadGives) {
    std::vector<uint8_t> junk = encode_tone_mp3(0.2, 48000, 1, 64);
    const std::vector<uint8_t> after = encode_tone_mp3(0.2, 48000, 1, 64);
    junk.insert(junk.end(), 3000, 0x55);
    junk.insert(junk.end(), after.begin(), after.end());
    struct case_t {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const case_t cases[] = {{"a tone", encode_tone_mp3(0.3, 32000, 2, 96)}, {"a change of format, then zeros", encode_mp3_with_a_gap()},
                            {"junk between two tones", junk}};
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.what);
        mp3_info_t info;
        ASSERT_TRUE(mp3_read_info(c.bytes.data(), c.bytes.size(), info));
        const std::vector<int16_t> whole = read_in_pieces(c.bytes, info, 1u << 20);
        // At least the length the scan found.
        EXPECT_GE(whole.size(), info.length * info.channels);
        for (const uint32_t piece : {1u, 2u, 3u, 5u, 7u, 1152u}) {
            const std::vector<int16_t> pieces = read_in_pieces(c.bytes, info, piece);
            EXPECT_EQ(pieces.size(), whole.size()) << piece;
            EXPECT_TRUE(pieces == whole) << piece;
        }
    }
}

// The mixer reads its streams on its own thread, beside the frame: once a decoder is open, its reads
// and seeks make nothing on the heap (the decoder library makes its buffers at its first frame, which
// the open decodes).
TEST(Mp3Decoder, ReadsAndSeeksAfterTheOpenAllocateNothing) {
    for (const uint32_t channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        const std::vector<uint8_t> bytes = tone_mp3(440, 2.0, 0.4f, channels);
        std::vector<int16_t> out(4096 * channels);
        mp3_decoder_t decoder;
        ASSERT_TRUE(decoder.open(bytes.data(), bytes.size(), 48000, channels));
        const size_t held = heap_bytes_held();
        uint64_t frames = 0;
        for (int pass = 0; pass < 2; ++pass) {
            while (!decoder.ended())
                frames += decoder.read(out.data(), 1000);
            EXPECT_TRUE(decoder.seek(4410));
        }
        EXPECT_EQ(heap_bytes_held(), held);
        EXPECT_GT(frames, 180000u);
    }
}

TEST(Mp3Writer, OnlyTheRatesAndChannelCountsOfMpeg1) {
    EXPECT_EQ(mp3_frame_size(44100), 417u);
    EXPECT_EQ(mp3_frame_size(48000), 384u);
    EXPECT_EQ(mp3_frame_size(32000), 576u);
    EXPECT_EQ(mp3_frame_size(22050), 0u);
    EXPECT_TRUE(mp3_write_silence(2, 22050, 2).empty());
    EXPECT_TRUE(mp3_write_silence(2, 44100, 3).empty());
    const std::vector<uint8_t> mono = mp3_write_silence(2, 44100, 1);
    ASSERT_EQ(mono.size(), 834u);
    EXPECT_EQ(mono[417], 0xFF);
    EXPECT_EQ(mono[418], 0xFB);
    EXPECT_EQ(mono[419], 0x90);
    EXPECT_EQ(mono[420], 0xC0);
}

} // namespace

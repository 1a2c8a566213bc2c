#pragma once
// What an MP3 stream in memory holds, read by a real decoder (libmpg123) through read and seek over
// the bytes: sample rate and channels of its first frame, and the length in samples the decoder
// reports after scanning the whole stream. The audio stand-in makes sounds from it; kdtool prints it.
// The decoder below turns the same bytes into samples for the mix.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct mp3_info_t {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint64_t length = 0; // samples per channel
};

struct mp3_error_t {
    std::string reason;
    uint64_t offset = 0; // where the decoder stood in the input when it gave up
};

// True with the information when the decoder finds a format and a length above zero; otherwise
// false, with the reason when error is given. The bytes are only read during the call.
bool mp3_read_info(const void* data, size_t size, mp3_info_t& info, mp3_error_t* error = nullptr);

// Decodes a stream in memory to 16-bit samples, frames of `channels` interleaved at the rate given
// (the stream's first, as mp3_read_info reads it): a stream that changes its channels on the way is
// mixed or spread to them. Positions count frames from the start, as the length does. The bytes stay
// the caller's and must outlive the decoder's use of them; nothing here prints.
class mp3_decoder_t {
public:
    mp3_decoder_t();
    ~mp3_decoder_t();
    mp3_decoder_t(const mp3_decoder_t&) = delete;
    mp3_decoder_t& operator=(const mp3_decoder_t&) = delete;

    // False when the decoder cannot start on the bytes (it is closed then). The first open of a decoder
    // makes what it keeps (its first frame decoded here): its reads allocate nothing.
    bool open(const void* data, size_t size, uint32_t rate, uint32_t channels);
    void close();
    bool is_open() const { return open_; }
    // Moves to a frame; false when the stream cannot be placed there (reads then give nothing).
    bool seek(uint64_t frame);
    // Up to `frames` frames into out, from where the decoder stands; fewer only once it has ended. The
    // frames do not depend on how the reads are cut: reads of one frame at a time give what one read
    // of the whole gives.
    uint32_t read(int16_t* out, uint32_t frames);
    // Nothing more comes until a seek: the stream's end, or where its data gives out for good (and
    // when closed or placed nowhere).
    bool ended() const { return ended_; }

private:
    // Decodes the next frame into the decoder's buffer (pending); false once the stream has nothing more.
    bool decode_next();
    struct handle_t;
    handle_t* handle_ = nullptr; // the decoder, made once and reused by every open
    bool open_ = false;
    bool ended_ = true;
    int stalls_ = 0; // answers in a row that neither gave a frame nor read on in the input
    uint32_t channels_ = 0;
};

// Exactly frames x channels samples of the stream from its start: what the decoder gives, then
// silence where it gives out before. False when it cannot start (out is then all silence).
bool mp3_decode_all(const void* data, size_t size, uint32_t rate, uint32_t channels, uint64_t frames, int16_t* out);

} // namespace platform

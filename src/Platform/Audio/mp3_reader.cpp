#include "Platform/Audio/mp3_reader.h"

#include <mpg123.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// The bytes as the decoder's input: a feed cannot be scanned for the length, a seekable reader can.
struct memory_input_t {
    const uint8_t* data;
    size_t size;
    size_t position;
};

ssize_t read_memory(void* handle, void* buffer, size_t count) {
    memory_input_t& in = *static_cast<memory_input_t*>(handle);
    const size_t n = std::min(count, in.size - in.position);
    if (n)
        std::memcpy(buffer, in.data + in.position, n);
    in.position += n;
    return ssize_t(n);
}

off_t seek_memory(void* handle, off_t offset, int whence) {
    memory_input_t& in = *static_cast<memory_input_t*>(handle);
    const off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(in.position) : off_t(in.size);
    // Both in range before adding, so the sum cannot overflow.
    if (offset < -base || offset > off_t(in.size) - base)
        return -1;
    in.position = size_t(base + offset);
    return off_t(in.position);
}

struct decoder_deleter_t {
    void operator()(mpg123_handle* h) const { mpg123_delete(h); }
};

bool library_ready() {
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

bool fail(mp3_error_t* error, std::string reason, uint64_t offset) {
    if (error) {
        error->reason = std::move(reason);
        error->offset = offset;
    }
    return false;
}

// Where the decoder stands in the input; what it has read when it cannot say.
uint64_t stopped_at(mpg123_handle* h, const memory_input_t& in) {
    const off_t at = mpg123_tell_stream(h);
    return at >= 0 ? uint64_t(std::min<uint64_t>(uint64_t(at), in.size)) : in.position;
}

} // namespace

bool mp3_read_info(const void* data, size_t size, mp3_info_t& info, mp3_error_t* error) {
    info = {};
    if (!library_ready())
        return fail(error, "the decoder library cannot start", 0);
    int code = MPG123_OK;
    std::unique_ptr<mpg123_handle, decoder_deleter_t> h(mpg123_new(nullptr, &code));
    if (!h)
        return fail(error, std::string("the decoder cannot start: ") + mpg123_plain_strerror(code), 0);
    // Damaged input must not print anything; its result says what went wrong.
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    memory_input_t in{static_cast<const uint8_t*>(data), data ? size : 0, 0};
    if (mpg123_replace_reader_handle(h.get(), read_memory, seek_memory, nullptr) != MPG123_OK ||
        mpg123_open_handle(h.get(), &in) != MPG123_OK)
        return fail(error, std::string("the decoder cannot open the bytes: ") + mpg123_strerror(h.get()), 0);

    long rate = 0;
    int channels = 0, encoding = 0;
    code = mpg123_getformat(h.get(), &rate, &channels, &encoding);
    if (code == MPG123_DONE)
        return fail(error, "no MPEG audio frame found", stopped_at(h.get(), in));
    if (code != MPG123_OK)
        return fail(error, std::string("no format: ") + mpg123_strerror(h.get()), stopped_at(h.get(), in));
    if (rate <= 0 || channels <= 0)
        return fail(error, "no format", stopped_at(h.get(), in));

    if (mpg123_scan(h.get()) != MPG123_OK)
        return fail(error, std::string("the stream cannot be scanned: ") + mpg123_strerror(h.get()),
                    stopped_at(h.get(), in));
    const off_t length = mpg123_length(h.get());
    if (length <= 0)
        return fail(error, "no length", stopped_at(h.get(), in));

    info.rate = uint32_t(rate);
    info.channels = uint32_t(channels);
    info.length = uint64_t(length);
    return true;
}

struct mp3_decoder_t::handle_t {
    std::unique_ptr<mpg123_handle, decoder_deleter_t> decoder;
    bool buffers_made = false; // a frame was decoded: the decoder's own buffers exist
    memory_input_t input{nullptr, 0, 0};
    // The decoded frame not yet given out: it stays in the decoder's own buffer until the next call.
    const unsigned char* pending = nullptr;
    size_t pending_bytes = 0;
};

mp3_decoder_t::mp3_decoder_t() = default;

mp3_decoder_t::~mp3_decoder_t() {
    close();
    delete handle_;
}

bool mp3_decoder_t::open(const void* data, size_t size, uint32_t rate, uint32_t channels) {
    close();
    if (!library_ready() || !data || (channels != 1 && channels != 2) || rate == 0)
        return false;
    if (!handle_) {
        int code = MPG123_OK;
        std::unique_ptr<mpg123_handle, decoder_deleter_t> h(mpg123_new(nullptr, &code));
        if (!h || mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
            mpg123_replace_reader_handle(h.get(), read_memory, seek_memory, nullptr) != MPG123_OK)
            return false;
        handle_ = new handle_t{std::move(h)};
    }
    mpg123_handle* h = handle_->decoder.get();
    // One output format for the whole stream: frames that differ are converted to it.
    if (mpg123_format_none(h) != MPG123_OK ||
        mpg123_format(h, long(rate), channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK)
        return false;
    handle_->input = memory_input_t{static_cast<const uint8_t*>(data), size, 0};
    handle_->pending = nullptr;
    handle_->pending_bytes = 0;
    if (mpg123_open_handle(h, &handle_->input) != MPG123_OK)
        return false;
    open_ = true;
    ended_ = false;
    stalls_ = 0;
    channels_ = channels;
    // The decoder makes its buffers at its first frame and keeps them: that frame is decoded here, on
    // the opener's thread, and given out by the next read, so that reads (the mixer's) allocate nothing.
    for (int tries = 0; !handle_->buffers_made && tries < 16 && !ended_ && handle_->pending_bytes == 0; ++tries)
        decode_next();
    handle_->buffers_made = true;
    return true;
}

void mp3_decoder_t::close() {
    if (open_)
        mpg123_close(handle_->decoder.get());
    open_ = false;
    ended_ = true;
}

bool mp3_decoder_t::seek(uint64_t frame) {
    if (!open_)
        return false;
    handle_->pending = nullptr;
    handle_->pending_bytes = 0;
    stalls_ = 0;
    ended_ = frame > uint64_t(INT64_MAX) || mpg123_seek(handle_->decoder.get(), off_t(frame), SEEK_SET) < 0;
    return !ended_;
}

// The stream is decoded a frame at a time, whatever the caller asks for, and given out from the
// decoded frame: the decoder sees the same calls however the reads are cut, so reads in pieces of any
// size give what one whole read gives.
uint32_t mp3_decoder_t::read(int16_t* out, uint32_t frames) {
    if (!open_ || ended_ || !out)
        return 0;
    const size_t frame_bytes = size_t(channels_) * sizeof(int16_t);
    const size_t wanted = size_t(frames) * frame_bytes;
    unsigned char* at = reinterpret_cast<unsigned char*>(out);
    size_t got = 0;
    while (got < wanted) {
        if (handle_->pending_bytes >= frame_bytes) {
            const size_t n = std::min(wanted - got, handle_->pending_bytes / frame_bytes * frame_bytes);
            std::memcpy(at + got, handle_->pending, n);
            handle_->pending += n;
            handle_->pending_bytes -= n;
            got += n;
            continue;
        }
        // A frame already ended the stream (at the open's first decode) gives nothing more.
        if (ended_ || !decode_next())
            break;
    }
    return uint32_t(got / frame_bytes);
}

bool mp3_decoder_t::decode_next() {
    const size_t before = handle_->input.position;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int code = mpg123_decode_frame(handle_->decoder.get(), nullptr, &audio, &bytes);
    if (code == MPG123_DONE) {
        ended_ = true;
        return false;
    }
    handle_->pending = audio;
    handle_->pending_bytes = audio ? bytes : 0;
    // Damage is passed over as long as the decoder moves on in the input (it looks for the next
    // frame a stretch at a time) or gives a frame; a few answers in a row that do neither (a
    // format it cannot convert, a frame it cannot place) mean it has nothing more.
    if (code == MPG123_OK || handle_->input.position != before)
        stalls_ = 0;
    else if (++stalls_ >= 16) {
        ended_ = true;
        return false;
    }
    return true;
}

bool mp3_decode_all(const void* data, size_t size, uint32_t rate, uint32_t channels, uint64_t frames, int16_t* out) {
    const uint64_t samples = frames * channels;
    mp3_decoder_t decoder;
    const bool opened = decoder.open(data, size, rate, channels);
    uint64_t done = 0;
    while (opened && done < frames) {
        const uint32_t n = decoder.read(out + done * channels, uint32_t(std::min<uint64_t>(frames - done, 1u << 16)));
        if (n == 0)
            break;
        done += n;
    }
    std::fill(out + done * channels, out + samples, int16_t(0));
    return opened;
}

} // namespace platform

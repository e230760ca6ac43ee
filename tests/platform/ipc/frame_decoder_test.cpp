/*
 * Checks that a stream of length-prefixed frames is cut back into the same frames however the
 * bytes arrive, and that a length over the limit ends the stream. Streams are built with
 * EncodeFrame and fed piece by piece to a FrameDecoder, which is drained with Next after each
 * Feed. The last two tests look at a frame that is still incomplete and at how many bytes the
 * decoder holds.
 */
#include "platform/ipc/frame_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platform::EncodeFrame;
using platform::FrameDecoder;

namespace {

// The limit of 16 is what the cases are built around: 16 payload bytes pass and 17 do not.
// `failed` is read only after the whole stream has been fed, so a failure midway has to last
// through the later feeds to be seen.
std::vector<std::string> DecodeInPieces(const std::string& stream, size_t piece, bool& failed) {
    FrameDecoder decoder(16);
    std::vector<std::string> frames;
    std::string frame;
    for (size_t at = 0; at < stream.size(); at += piece) {
        decoder.Feed(stream.data() + at, std::min(piece, stream.size() - at));
        while (decoder.Next(frame))
            frames.push_back(frame);
    }
    failed = decoder.Failed();
    return frames;
}

} // namespace

TEST(FrameDecoder, YieldsTheSameFramesWhateverTheReadSizes) {
    std::string stream = EncodeFrame("hello") + EncodeFrame("") + EncodeFrame("0123456789abcdef");
    // The stream is 9 + 4 + 20 = 33 bytes. Pieces of 1 and 3 split the first 4-byte length, 4 ends
    // a read right behind it, and 100 delivers everything at once.
    for (size_t piece : {1u, 3u, 4u, 5u, 100u}) {
        bool failed = true;
        auto frames = DecodeInPieces(stream, piece, failed);
        EXPECT_FALSE(failed) << piece;
        EXPECT_EQ(frames, (std::vector<std::string>{"hello", "", "0123456789abcdef"})) << piece;
    }
}

TEST(FrameDecoder, AnOversizedLengthFailsTheStreamForGood) {
    struct Case {
        const char* name;
        std::string stream;
        size_t framesBefore;
    } cases[] = {
        {"first frame", EncodeFrame(std::string(17, 'x')), 0},
        {"after a good frame", EncodeFrame("ok") + std::string("\xff\xff\xff\xff", 4), 1},
        {"huge prefix only", std::string("\x00\x00\x10\x00", 4), 0},
    };
    for (const Case& c : cases) {
        bool failed = false;
        // The frame added at the end is well formed, yet it must not raise the count: nothing
        // comes out once the stream has failed.
        auto frames = DecodeInPieces(c.stream + EncodeFrame("later"), 2, failed);
        EXPECT_TRUE(failed) << c.name;
        EXPECT_EQ(frames.size(), c.framesBefore) << c.name;
    }
}

TEST(FrameDecoder, KeepsAnUnfinishedFrameAsPartial) {
    FrameDecoder decoder(16);
    std::string frame = EncodeFrame("abc");
    // Five bytes are the 4-byte length and the 'a', so two payload bytes are still to come.
    decoder.Feed(frame.data(), 5);
    std::string out;
    EXPECT_FALSE(decoder.Next(out));
    EXPECT_TRUE(decoder.HasPartial());
    decoder.Feed(frame.data() + 5, frame.size() - 5);
    ASSERT_TRUE(decoder.Next(out));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(decoder.HasPartial());
}

TEST(FrameDecoder, HoldsNoMoreThanTheFrameUnderWayAndLetsGoOfItAfter) {
    constexpr uint32_t kMax = 1 << 20;
    FrameDecoder decoder(kMax);
    // The first frame takes 1048575 + 4 bytes, three more than 16 reads of 65536. The 17th read
    // brings those three and the 9 bytes of the second frame, so both frames come out after it.
    std::string stream = EncodeFrame(std::string(kMax - 1, 'f')) + EncodeFrame("small");
    std::string frame;
    size_t most = 0;
    for (size_t at = 0; at < stream.size(); at += 65536) {
        decoder.Feed(stream.data() + at, std::min<size_t>(65536, stream.size() - at));
        most = std::max(most, decoder.HeldBytes());
        while (decoder.Next(frame))
            EXPECT_GE(frame.size(), 5u);
    }
    // Holds only if the Next that ends the loop by returning false leaves `frame` as it was.
    EXPECT_EQ(frame, "small");
    EXPECT_LE(most, size_t{kMax} + 4 + 65536) << "grew past the frame and one read";
    // What is kept is measured after one more feed, an empty one, so the room may still be there
    // right after the last Next.
    decoder.Feed(nullptr, 0);
    EXPECT_LE(decoder.HeldBytes(), 128u * 1024) << "kept the big frame's room";
}

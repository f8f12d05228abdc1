// A structured Claude Code session's output path: 100 MB of stream-JSON cut into lines by the
// framer in 64 KiB reads, each line handled by the protocol, the changes drained once per read.
#include <benchmark/benchmark.h>

#include <string>

#include "TWExecution/ClaudeStreamProtocol.hpp"
#include "TWExecution/LineFramer.hpp"

namespace {

constexpr std::size_t streamBytes = 100 * 1024 * 1024;
constexpr std::size_t readBytes = 65536;

// Turns of streamed text: a message start, a text block, deltas, the complete message, a result.
std::string recordedStream() {
  std::string stream;
  std::string delta(200, 'x');
  for (int turn = 0; stream.size() < streamBytes; ++turn) {
    std::string id = "msg-" + std::to_string(turn);
    stream += R"({"type":"stream_event","event":{"type":"message_start","message":{"id":")" + id + "\"}}}\n";
    stream += R"({"type":"stream_event","event":{"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}}})" "\n";
    for (int piece = 0; piece < 40; ++piece)
      stream += R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
                delta + "\"}}}\n";
    stream += R"({"type":"assistant","message":{"id":")" + id + R"(","content":[{"type":"text","text":"done"}]}})" "\n";
    stream += R"({"type":"result","subtype":"success","total_cost_usd":0.01,"uuid":"r)" + std::to_string(turn) + "\"}\n";
  }
  return stream;
}

void BM_FramerAndTranscriptOver100MB(benchmark::State& state) {
  const std::string stream = recordedStream();
  for (auto _ : state) {
    tw::LineFramer framer;
    tw::ClaudeStreamProtocol protocol("/p/app", std::nullopt, std::nullopt);
    auto now = std::chrono::system_clock::now();
    std::size_t frames = 0;
    for (std::size_t offset = 0; offset < stream.size(); offset += readBytes) {
      std::string_view chunk(stream.data() + offset, std::min(readBytes, stream.size() - offset));
      framer.feed(chunk, [&](std::string_view line) { protocol.handleLine(line, now); });
      frames += protocol.takeChanges().items.size();
    }
    benchmark::DoNotOptimize(frames);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(BM_FramerAndTranscriptOver100MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

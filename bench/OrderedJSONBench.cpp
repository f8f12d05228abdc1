// Parsing and writing an answers document of about 1 MB in the order-keeping JSON form.
#include <benchmark/benchmark.h>

#include "TWDomain/Questionnaires/OrderedJSON.hpp"

namespace {

std::string megabyteAnswers() {
  tw::OrderedJSON document = tw::OrderedJSON::object();
  for (int section = 0; document.serialized().size() < 1'000'000; ++section) {
    tw::OrderedJSON::Array types;
    for (int i = 0; i < 40; ++i) {
      types.push_back(tw::OrderedJSON::object({{"category", tw::OrderedJSON("personal_info")},
                                               {"type", tw::OrderedJSON("email_address_" + std::to_string(i))},
                                               {"shared", tw::OrderedJSON(i % 2 == 0)},
                                               {"purposes", tw::OrderedJSON(tw::OrderedJSON::Array{
                                                                tw::OrderedJSON("app_functionality"),
                                                                tw::OrderedJSON("analytics")})},
                                               {"weight", tw::OrderedJSON(0.25 * i)},
                                               {"note", tw::OrderedJSON("__REVIEW__: confirm — é/ü")}}));
    }
    document.setValue(tw::OrderedJSON::object({{"collects_data", tw::OrderedJSON(true)},
                                               {"data_types", tw::OrderedJSON(std::move(types))}}),
                      "section_" + std::to_string(section));
  }
  return document.serialized();
}

void BM_OrderedJSONParse(benchmark::State& state) {
  const std::string text = megabyteAnswers();
  for (auto _ : state) benchmark::DoNotOptimize(tw::OrderedJSON::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_OrderedJSONParse)->Unit(benchmark::kMillisecond);

void BM_OrderedJSONWrite(benchmark::State& state) {
  const tw::OrderedJSON document = tw::OrderedJSON::parse(megabyteAnswers());
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = document.serialized();
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_OrderedJSONWrite)->Unit(benchmark::kMillisecond);

}  // namespace

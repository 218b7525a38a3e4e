/*
 * Maps RecordFacts to and from the twelve plain side values of a row, in kRecordFactColumns order.
 * Texts are strings, while counts and the flag are int64; a missing total play time is an empty
 * PlainValue. When reading, a value of the wrong kind counts as empty text or as no number. The
 * const overload copies the values and then reuses the moving one.
 */
#include "catalogue/record_facts.h"

#include <utility>
#include <variant>

namespace trovane {
namespace {

// The string is moved out, so each slot can be taken only once; a value that is not a string gives
// an empty text.
std::string TakeTextAt(SideFields& side, std::size_t i) {
  auto* text = std::get_if<std::string>(&side.plain[i]);
  return text != nullptr ? std::move(*text) : std::string();
}

std::optional<std::int64_t> NumberAt(const SideFields& side, std::size_t i) {
  const auto* number = std::get_if<std::int64_t>(&side.plain[i]);
  return number != nullptr ? std::optional(*number) : std::nullopt;
}

}  // namespace

void SetRecordFacts(SideFields& side, const std::optional<RecordFacts>& facts) {
  // With no facts, side.plain stays empty, which RecordFactsOf reads back as none.
  side.plain.clear();
  if (!facts) return;
  const auto number = [](std::optional<std::int64_t> n) {
    // The empty PlainValue stands for a play time that never ends.
    return n ? PlainValue(*n) : PlainValue();
  };
  side.plain = {facts->format,
                facts->format_name,
                facts->tracker,
                facts->artist,
                facts->channels,
                facts->subsongs,
                number(facts->total_ms),
                facts->full_title,
                facts->message,
                facts->sample_names,
                facts->instrument_names,
                std::int64_t{facts->text_cut ? 1 : 0}};
}

std::optional<RecordFacts> RecordFactsOf(const SideFields& side) {
  SideFields plain;
  plain.plain = side.plain;
  return RecordFactsOf(std::move(plain));
}

std::optional<RecordFacts> RecordFactsOf(SideFields&& side) {
  // Too few values, or a first value that is not text, means no facts, e.g. an empty vector from a
  // table without these columns.
  if (side.plain.size() < kRecordFactColumns.size() ||
      !std::holds_alternative<std::string>(side.plain[0])) {
    return std::nullopt;
  }
  RecordFacts facts;
  facts.format = TakeTextAt(side, 0);
  facts.format_name = TakeTextAt(side, 1);
  facts.tracker = TakeTextAt(side, 2);
  facts.artist = TakeTextAt(side, 3);
  facts.channels = NumberAt(side, 4).value_or(0);
  facts.subsongs = NumberAt(side, 5).value_or(0);
  facts.total_ms = NumberAt(side, 6);
  facts.full_title = TakeTextAt(side, 7);
  facts.message = TakeTextAt(side, 8);
  facts.sample_names = TakeTextAt(side, 9);
  facts.instrument_names = TakeTextAt(side, 10);
  // Any nonzero value reads as true, so only 0 or a missing number means nothing was cut.
  facts.text_cut = NumberAt(side, 11).value_or(0) != 0;
  return facts;
}

}  // namespace trovane

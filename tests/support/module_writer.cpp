#include "support/module_writer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace trovane {
namespace {

// Little-endian unless the name says otherwise; MOD alone is big-endian.
class ByteWriter {
 public:
  std::size_t size() const { return bytes_.size(); }
  void U8(unsigned v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U16Be(unsigned v) {
    U8((v >> 8) & 0xFF);
    U8(v & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void Fill(std::size_t n, unsigned v) { bytes_.insert(bytes_.end(), n, static_cast<std::uint8_t>(v)); }
  // A fixed-width text field: cut to the width, the rest filled with NUL.
  void Text(std::string_view text, std::size_t width) {
    const std::size_t n = std::min(text.size(), width);
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    Zeros(width - n);
  }
  void Append(const std::vector<std::uint8_t>& more) {
    bytes_.insert(bytes_.end(), more.begin(), more.end());
  }
  void AlignTo(std::size_t unit) { Zeros((unit - size() % unit) % unit); }
  void PutU8At(std::size_t at, unsigned v) { bytes_.at(at) = static_cast<std::uint8_t>(v); }
  void PutU16At(std::size_t at, unsigned v) {
    PutU8At(at, v & 0xFF);
    PutU8At(at + 1, (v >> 8) & 0xFF);
  }
  void PutU32At(std::size_t at, std::uint32_t v) {
    PutU16At(at, v & 0xFFFF);
    PutU16At(at + 2, v >> 16);
  }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// What the damage variants change while a file is written; the rest is done on the bytes.
struct Overrides {
  bool huge_counts = false;
  bool huge_lengths = false;
};

void Require(bool holds, const char* what) {
  if (!holds) throw std::invalid_argument(std::string("module plan: ") + what);
}

int SampleCount(const ModulePlan& plan) {
  return plan.format == ModuleFormat::kXm ? plan.instruments : plan.samples;
}

// Every sample holds at least a short wave so that it is a real sample; the padding is spread
// evenly, the remainder going to the first.
std::size_t SampleLength(const ModulePlan& plan, int index) {
  const auto count = static_cast<std::size_t>(SampleCount(plan));
  std::size_t length = 64 + plan.sample_bytes / count;
  if (index == 0) length += plan.sample_bytes % count;
  if (plan.format == ModuleFormat::kMod) length += length % 2;  // MOD counts in words
  return length;
}

std::string SampleName(const ModulePlan& plan, int index) {
  return static_cast<std::size_t>(index) < plan.sample_names.size()
             ? plan.sample_names[static_cast<std::size_t>(index)]
             : "sample " + std::to_string(index + 1);
}

std::string InstrumentName(const ModulePlan& plan, int index) {
  return static_cast<std::size_t>(index) < plan.instrument_names.size()
             ? plan.instrument_names[static_cast<std::size_t>(index)]
             : "instrument " + std::to_string(index + 1);
}

// The order list of S3M and IT: the orders, split into the plan's subsongs by the "---" entry
// (255), the last run ended by it too. Entry i of the orders plays pattern i % patterns.
std::vector<unsigned> OrderList(const ModulePlan& plan) {
  std::vector<unsigned> list;
  const int runs = plan.subsongs;
  int order = 0;
  for (int run = 0; run < runs; ++run) {
    const int length = plan.orders / runs + (run < plan.orders % runs ? 1 : 0);
    for (int i = 0; i < length; ++i, ++order) {
      list.push_back(static_cast<unsigned>(order % plan.patterns));
    }
    list.push_back(255);
  }
  return list;
}

// A square wave, as signed 8-bit values.
std::int8_t SampleValue(std::size_t i) { return (i / 16) % 2 == 0 ? 40 : -40; }

void CheckPlan(const ModulePlan& plan) {
  Require(plan.patterns >= 1, "at least one pattern");
  Require(plan.orders >= 1, "at least one order");
  Require(plan.speed >= 1 && plan.speed <= 31, "speed 1 to 31");
  Require(plan.tempo >= 32 && plan.tempo <= 255, "tempo 32 to 255");
  Require(plan.subsongs >= 1 && plan.subsongs <= plan.orders, "1 to `orders` subsongs");
  Require(plan.subsongs == 1 || plan.format == ModuleFormat::kS3m ||
              plan.format == ModuleFormat::kIt,
          "subsongs in S3M and IT only");
  Require(plan.message.empty() || plan.format == ModuleFormat::kIt, "a message in IT only");
  switch (plan.format) {
    case ModuleFormat::kMod:
      Require(plan.rows == 64, "MOD patterns have 64 rows");
      Require(plan.samples >= 0 && plan.samples <= 31, "MOD has 31 sample slots");
      Require(plan.instruments == 0, "MOD has no instruments");
      Require(plan.orders <= 128, "MOD has at most 128 orders");
      Require(plan.patterns <= 64, "MOD has at most 64 patterns");
      break;
    case ModuleFormat::kS3m:
      Require(plan.rows == 64, "S3M patterns have 64 rows");
      Require(plan.samples >= 0 && plan.samples <= 99, "S3M holds at most 99 samples");
      Require(plan.instruments == 0, "S3M has no instruments");
      Require(plan.orders <= 65534, "S3M has at most 65534 orders");
      Require(plan.patterns <= 255, "S3M has at most 255 patterns");
      break;
    case ModuleFormat::kXm:
      Require(plan.rows >= 32 && plan.rows <= 200, "XM rows 32 to 200 here");
      Require(plan.instruments >= 1 && plan.instruments <= 128, "XM instruments 1 to 128");
      Require(plan.orders <= 256, "XM has at most 256 orders");
      Require(plan.patterns <= 256, "XM has at most 256 patterns");
      break;
    case ModuleFormat::kIt:
      Require(plan.rows >= 32 && plan.rows <= 200, "IT rows 32 to 200");
      Require(plan.samples >= 1 && plan.samples <= 99, "IT samples 1 to 99");
      Require(plan.instruments >= 0 && plan.instruments <= 99, "IT instruments 0 to 99");
      Require(plan.orders <= 65534, "IT has at most 65534 orders");
      Require(plan.patterns <= 65535, "IT has at most 65535 patterns");
      break;
  }
  if (SampleCount(plan) > 0 && plan.format == ModuleFormat::kMod) {
    Require(SampleLength(plan, 0) <= 131070, "a MOD sample holds at most 131070 bytes");
  }
}

// --- MOD ------------------------------------------------------------------------------------
// 20-byte title, 31 sample headers of 30 bytes, song length, restart, 128 orders, "M.K." at
// 1080, then 64-row patterns of 4 channels × 4 bytes, then the samples' data, all big-endian.
// Speed and tempo have no header field: row 0 of the first pattern sets them with Fxx.

std::vector<std::uint8_t> WriteMod(const ModulePlan& plan, Overrides o) {
  ByteWriter w;
  w.Text(plan.title, 20);
  for (int s = 0; s < 31; ++s) {
    const bool used = s < plan.samples;
    w.Text(used ? SampleName(plan, s) : std::string(), 22);
    const std::size_t words = used ? SampleLength(plan, s) / 2 : 0;
    w.U16Be(o.huge_lengths ? 0xFFFF : static_cast<unsigned>(words));
    w.U8(0);                // finetune
    w.U8(used ? 64 : 0);    // volume
    w.U16Be(0);             // loop start
    w.U16Be(1);             // loop length: 1 word means no loop
  }
  w.U8(o.huge_counts ? 0xFF : static_cast<unsigned>(plan.orders));
  w.U8(127);  // restart position: the value ProTracker writes
  for (int i = 0; i < 128; ++i) {
    w.U8(o.huge_counts ? 127 : i < plan.orders ? static_cast<unsigned>(i % plan.patterns) : 0);
  }
  w.Text("M.K.", 4);
  for (int p = 0; p < plan.patterns; ++p) {
    for (int row = 0; row < 64; ++row) {
      for (int channel = 0; channel < 4; ++channel) {
        unsigned sample = 0, period = 0, effect = 0, param = 0;
        if (row == 0 && channel == 0 && plan.samples > 0) {
          sample = 1;
          period = 428;  // C in ProTracker's middle octave
        }
        if (p == 0 && row == 0 && channel == 1) {
          effect = 0xF;
          param = static_cast<unsigned>(plan.speed);  // below 32: ticks per row
        }
        if (p == 0 && row == 0 && channel == 2) {
          effect = 0xF;
          param = static_cast<unsigned>(plan.tempo);  // 32 and above: beats per minute
        }
        w.U8((sample & 0xF0) | ((period >> 8) & 0x0F));
        w.U8(period & 0xFF);
        w.U8(((sample & 0x0F) << 4) | effect);
        w.U8(param);
      }
    }
  }
  for (int s = 0; s < plan.samples; ++s) {
    const std::size_t length = SampleLength(plan, s);
    for (std::size_t i = 0; i < length; ++i)
      w.U8(static_cast<std::uint8_t>(SampleValue(i)));
  }
  return w.Take();
}

// --- XM -------------------------------------------------------------------------------------
// "Extended Module: ", 20-byte title, 0x1A, tracker name, version 1.04, a header of 276 bytes
// from offset 60 (counts, speed, tempo, 256 orders), the patterns (each a 9-byte header and
// packed cells), then each instrument: a 263-byte header with one sample header of 40 bytes
// after it, then that sample's data as 8-bit deltas.

void WriteXmPattern(ByteWriter& w, const ModulePlan& plan, Overrides o) {
  ByteWriter cells;
  for (int row = 0; row < plan.rows; ++row) {
    for (int channel = 0; channel < 4; ++channel) {
      if (row == 0 && channel == 0) {
        cells.U8(0x80 | 0x01 | 0x02);  // packed: a note and an instrument follow
        cells.U8(49);                  // C-4
        cells.U8(1);
      } else {
        cells.U8(0x80);  // packed and empty
      }
    }
  }
  const std::vector<std::uint8_t> data = cells.Take();
  w.U32(9);  // header length
  w.U8(0);   // packing type
  w.U16(o.huge_lengths ? 0xFFFF : static_cast<unsigned>(plan.rows));
  w.U16(o.huge_lengths ? 0xFFFF : static_cast<unsigned>(data.size()));
  w.Append(data);
}

void WriteXmInstrument(ByteWriter& w, const ModulePlan& plan, int index, Overrides o) {
  const std::size_t start = w.size();
  w.U32(o.huge_lengths ? 0xFFFFFFFF : 263);  // header size
  w.Text(InstrumentName(plan, index), 22);
  w.U8(0);    // type
  w.U16(1);   // samples
  w.U32(40);  // sample header size
  w.Zeros(96);  // every note plays the instrument's first sample
  w.Zeros(48);  // volume envelope points
  w.Zeros(48);  // panning envelope points
  w.Zeros(6);   // point counts, sustain and loop points of both envelopes
  w.Zeros(2);   // envelope types: both off
  w.Zeros(4);   // vibrato
  w.U16(0);     // fadeout
  w.Zeros(263 - (w.size() - start));  // reserved up to the header's size
  const std::size_t length = SampleLength(plan, index);
  w.U32(o.huge_lengths ? 0xFFFFFFFF : static_cast<std::uint32_t>(length));
  w.U32(0);    // loop start
  w.U32(0);    // loop length
  w.U8(64);    // volume
  w.U8(0);     // finetune
  w.U8(0);     // type: 8-bit, no loop
  w.U8(128);   // panning
  w.U8(0);     // relative note
  w.U8(0);     // reserved
  w.Text(SampleName(plan, index), 22);
  std::int8_t previous = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::int8_t value = SampleValue(i);
    w.U8(static_cast<std::uint8_t>(value - previous));
    previous = value;
  }
}

std::vector<std::uint8_t> WriteXm(const ModulePlan& plan, Overrides o) {
  ByteWriter w;
  w.Text("Extended Module: ", 17);
  w.Text(plan.title, 20);
  w.U8(0x1A);
  w.Text("Trovane test writer", 20);
  w.U16(0x0104);
  w.U32(276);
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.orders));
  w.U16(0);  // restart position
  w.U16(4);  // channels
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.patterns));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.instruments));
  w.U16(1);  // linear frequency table
  w.U16(static_cast<unsigned>(plan.speed));
  w.U16(static_cast<unsigned>(plan.tempo));
  for (int i = 0; i < 256; ++i)
    w.U8(i < plan.orders ? static_cast<unsigned>(i % plan.patterns) : 0);
  for (int p = 0; p < plan.patterns; ++p)
    WriteXmPattern(w, plan, o);
  for (int i = 0; i < plan.instruments; ++i)
    WriteXmInstrument(w, plan, i, o);
  return w.Take();
}

// --- S3M ------------------------------------------------------------------------------------
// 28-byte title, 0x1A, type 16, counts, "SCRM" at 44, speed and tempo at 49 and 50, 32 channel
// settings, the orders, then 16-bit "parapointers" (offsets / 16) to the 80-byte sample headers
// and to the patterns, which therefore start on 16-byte boundaries. Patterns have 64 rows of
// packed cells behind a 16-bit length; sample data is unsigned 8-bit.

std::vector<std::uint8_t> WriteS3m(const ModulePlan& plan, Overrides o) {
  // The order list has an even length; the entry filling it up is 255, the end mark.
  std::vector<unsigned> orders = OrderList(plan);
  if (plan.subsongs == 1) orders.pop_back();  // as the writer always made a single song
  if (orders.size() % 2 != 0) orders.push_back(255);
  const int order_slots = static_cast<int>(orders.size());
  ByteWriter w;
  w.Text(plan.title, 28);
  w.U8(0x1A);
  w.U8(16);  // type: Scream Tracker 3 module
  w.U16(0);
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(order_slots));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.samples));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.patterns));
  w.U16(0);       // flags
  w.U16(0x1320);  // made with Scream Tracker 3.20
  w.U16(2);       // samples are unsigned
  w.Text("SCRM", 4);
  w.U8(64);  // global volume
  w.U8(static_cast<unsigned>(plan.speed));
  w.U8(static_cast<unsigned>(plan.tempo));
  w.U8(0xB0);  // master volume, stereo
  w.U8(16);    // ultra click removal
  w.U8(0);     // no panning table
  w.Zeros(8);
  w.U16(0);  // no special data
  const unsigned channels[4] = {0, 8, 1, 9};  // left, right, left, right
  for (int c = 0; c < 32; ++c)
    w.U8(c < 4 ? channels[c] : 255);
  for (const unsigned entry : orders) w.U8(entry);
  const std::size_t sample_pointers = w.size();
  w.Zeros(2 * static_cast<std::size_t>(plan.samples));
  const std::size_t pattern_pointers = w.size();
  w.Zeros(2 * static_cast<std::size_t>(plan.patterns));

  std::vector<std::size_t> sample_headers;
  for (int s = 0; s < plan.samples; ++s) {
    w.AlignTo(16);
    w.PutU16At(sample_pointers + 2 * static_cast<std::size_t>(s),
               static_cast<unsigned>(w.size() / 16));
    sample_headers.push_back(w.size());
    w.U8(1);  // a sample
    w.Text("SAMPLE" + std::to_string(s + 1) + ".SMP", 12);
    w.Zeros(3);  // where the data is: filled in below
    w.U32(o.huge_lengths ? 0xFFFFFFFF : static_cast<std::uint32_t>(SampleLength(plan, s)));
    w.U32(0);   // loop start
    w.U32(0);   // loop end
    w.U8(64);   // volume
    w.U8(0);
    w.U8(0);    // not packed
    w.U8(0);    // flags: 8-bit, mono, no loop
    w.U32(8363);
    w.Zeros(12);
    w.Text(SampleName(plan, s), 28);
    w.Text("SCRS", 4);
  }
  for (int p = 0; p < plan.patterns; ++p) {
    w.AlignTo(16);
    w.PutU16At(pattern_pointers + 2 * static_cast<std::size_t>(p),
               static_cast<unsigned>(w.size() / 16));
    const std::size_t start = w.size();
    w.U16(0);  // length, filled in below
    for (int row = 0; row < 64; ++row) {
      if (row == 0 && plan.samples > 0) {
        w.U8(0x20);  // channel 0, a note and a sample follow
        w.U8(0x50);  // C-5
        w.U8(1);
      }
      w.U8(0);  // end of row
    }
    w.PutU16At(start, o.huge_lengths ? 0xFFFF : static_cast<unsigned>(w.size() - start));
  }
  for (int s = 0; s < plan.samples; ++s) {
    w.AlignTo(16);
    const std::size_t pointer = o.huge_lengths ? 0xFFFFFF : w.size() / 16;
    w.PutU8At(sample_headers[static_cast<std::size_t>(s)] + 13, (pointer >> 16) & 0xFF);
    w.PutU16At(sample_headers[static_cast<std::size_t>(s)] + 14, pointer & 0xFFFF);
    const std::size_t length = SampleLength(plan, s);
    for (std::size_t i = 0; i < length; ++i)
      w.U8(static_cast<unsigned>(128 + SampleValue(i)));
  }
  return w.Take();
}

// --- IT -------------------------------------------------------------------------------------
// "IMPM", 26-byte title, counts, versions, flags, speed and tempo at 50 and 51, 64 channel pans
// and volumes, the orders (ended by 255), then 32-bit offsets of the 554-byte instruments, the
// 80-byte sample headers and the patterns. A pattern is an 8-byte header (length, rows) and
// packed cells; sample data is signed 8-bit.

void WriteItInstrument(ByteWriter& w, const ModulePlan& plan, int index) {
  const std::size_t start = w.size();
  w.Text("IMPI", 4);
  w.Text("INSTR" + std::to_string(index + 1) + ".ITI", 12);
  w.U8(0);
  w.U8(0);  // new note action: cut
  w.U8(0);  // duplicate check type
  w.U8(0);  // duplicate check action
  w.U16(0);  // fadeout
  w.U8(0);  // pitch-pan separation
  w.U8(60);  // pitch-pan centre
  w.U8(128);  // global volume
  w.U8(32 | 128);  // default pan, not used
  w.U8(0);  // random volume
  w.U8(0);  // random pan
  w.U16(0x0214);
  w.U8(1);  // samples it plays
  w.U8(0);
  w.Text(InstrumentName(plan, index), 26);
  w.U8(0);  // filter cutoff
  w.U8(0);  // filter resonance
  w.U8(0);  // MIDI channel
  w.U8(0);  // MIDI program
  w.U16(0xFFFF);  // MIDI bank
  const unsigned sample = static_cast<unsigned>(index % plan.samples) + 1;
  for (int note = 0; note < 120; ++note) {
    w.U8(static_cast<unsigned>(note));
    w.U8(sample);
  }
  w.Zeros(3 * 82);  // volume, panning and pitch envelopes, all off
  w.Zeros(554 - (w.size() - start));
}

std::vector<std::uint8_t> WriteIt(const ModulePlan& plan, Overrides o) {
  const std::vector<unsigned> orders = OrderList(plan);  // the last is 255, the end of the song
  const int order_slots = static_cast<int>(orders.size());
  ByteWriter w;
  w.Text("IMPM", 4);
  w.Text(plan.title, 26);
  w.U8(4);   // row highlights
  w.U8(16);
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(order_slots));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.instruments));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.samples));
  w.U16(o.huge_counts ? 0xFFFF : static_cast<unsigned>(plan.patterns));
  w.U16(0x0214);  // made with Impulse Tracker 2.14
  w.U16(0x0214);  // compatible with it
  w.U16(1 | 8 | (plan.instruments > 0 ? 4 : 0));  // stereo, linear slides, instruments
  w.U16(plan.message.empty() ? 0 : 1);  // special: a message follows
  w.U8(128);  // global volume
  w.U8(48);   // mixing volume
  w.U8(static_cast<unsigned>(plan.speed));
  w.U8(static_cast<unsigned>(plan.tempo));
  w.U8(128);  // stereo separation
  w.U8(0);
  const std::size_t message_header = w.size();
  w.U16(static_cast<unsigned>(std::min<std::size_t>(plan.message.size(), 0xFFFF)));
  w.U32(0);  // message offset: filled in below
  w.U32(0);
  for (int c = 0; c < 64; ++c)
    w.U8(c < 4 ? 32 : 32 | 128);  // centred; channels past the fourth switched off
  w.Fill(64, 64);  // channel volumes
  for (const unsigned entry : orders) w.U8(entry);
  const std::size_t instrument_offsets = w.size();
  w.Zeros(4 * static_cast<std::size_t>(plan.instruments));
  const std::size_t sample_offsets = w.size();
  w.Zeros(4 * static_cast<std::size_t>(plan.samples));
  const std::size_t pattern_offsets = w.size();
  w.Zeros(4 * static_cast<std::size_t>(plan.patterns));

  for (int i = 0; i < plan.instruments; ++i) {
    w.PutU32At(instrument_offsets + 4 * static_cast<std::size_t>(i),
               static_cast<std::uint32_t>(w.size()));
    WriteItInstrument(w, plan, i);
  }
  std::vector<std::size_t> sample_headers;
  for (int s = 0; s < plan.samples; ++s) {
    w.PutU32At(sample_offsets + 4 * static_cast<std::size_t>(s),
               static_cast<std::uint32_t>(w.size()));
    sample_headers.push_back(w.size());
    w.Text("IMPS", 4);
    w.Text("SAMPLE" + std::to_string(s + 1) + ".ITS", 12);
    w.U8(0);
    w.U8(64);  // global volume
    w.U8(1);   // flags: the header has data, 8-bit, no loop
    w.U8(64);  // volume
    w.Text(SampleName(plan, s), 26);
    w.U8(1);   // signed data
    w.U8(32);  // default pan, not used
    w.U32(o.huge_lengths ? 0xFFFFFFFF : static_cast<std::uint32_t>(SampleLength(plan, s)));
    w.U32(0);  // loop start
    w.U32(0);  // loop end
    w.U32(8363);
    w.U32(0);  // sustain loop start
    w.U32(0);  // sustain loop end
    w.U32(0);  // where the data is: filled in below
    w.Zeros(4);  // vibrato
  }
  for (int p = 0; p < plan.patterns; ++p) {
    w.PutU32At(pattern_offsets + 4 * static_cast<std::size_t>(p),
               static_cast<std::uint32_t>(w.size()));
    ByteWriter cells;
    for (int row = 0; row < plan.rows; ++row) {
      if (row == 0) {
        cells.U8(1 | 128);  // channel 0, a mask follows
        cells.U8(1 | 2);    // a note and an instrument
        cells.U8(60);       // C-5
        cells.U8(1);
      }
      cells.U8(0);  // end of row
    }
    const std::vector<std::uint8_t> data = cells.Take();
    w.U16(o.huge_lengths ? 0xFFFF : static_cast<unsigned>(data.size()));
    w.U16(o.huge_lengths ? 0xFFFF : static_cast<unsigned>(plan.rows));
    w.Zeros(4);
    w.Append(data);
  }
  for (int s = 0; s < plan.samples; ++s) {
    w.PutU32At(sample_headers[static_cast<std::size_t>(s)] + 72,
               o.huge_lengths ? 0xFFFFFFF0 : static_cast<std::uint32_t>(w.size()));
    const std::size_t length = SampleLength(plan, s);
    for (std::size_t i = 0; i < length; ++i)
      w.U8(static_cast<std::uint8_t>(SampleValue(i)));
  }
  if (!plan.message.empty()) {
    w.PutU32At(message_header + 2, static_cast<std::uint32_t>(w.size()));
    for (const char c : plan.message.substr(0, 0xFFFF)) w.U8(static_cast<unsigned char>(c));
  }
  return w.Take();
}

std::vector<std::uint8_t> Write(const ModulePlan& plan, Overrides o) {
  CheckPlan(plan);
  switch (plan.format) {
    case ModuleFormat::kMod: return WriteMod(plan, o);
    case ModuleFormat::kXm: return WriteXm(plan, o);
    case ModuleFormat::kS3m: return WriteS3m(plan, o);
    case ModuleFormat::kIt: return WriteIt(plan, o);
  }
  throw std::invalid_argument("module plan: unknown format");
}

// Where each format's fixed header ends, and where its signature lies.
std::size_t HeaderSize(ModuleFormat format) {
  switch (format) {
    case ModuleFormat::kMod: return 1084;
    case ModuleFormat::kXm: return 336;
    case ModuleFormat::kS3m: return 96;
    case ModuleFormat::kIt: return 192;
  }
  return 0;
}

std::size_t MagicOffset(ModuleFormat format) {
  switch (format) {
    case ModuleFormat::kMod: return 1082;  // "M.K." → "M.X."
    case ModuleFormat::kXm: return 9;      // "Extended Module: " → "Extended Xodule: "
    case ModuleFormat::kS3m: return 47;    // "SCRM" → "SCRX"
    case ModuleFormat::kIt: return 3;      // "IMPM" → "IMPX"
  }
  return 0;
}

}  // namespace

ModulePlan RealisticModulePlan(int i, std::mt19937& random) {
  const auto between = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr ModuleFormat kFormats[] = {ModuleFormat::kMod, ModuleFormat::kXm, ModuleFormat::kS3m,
                                       ModuleFormat::kIt};
  ModulePlan plan;
  plan.format = kFormats[i % 4];
  plan.patterns = between(4, 40);
  plan.orders = between(plan.patterns, 100);
  const bool fixed_rows = plan.format == ModuleFormat::kMod || plan.format == ModuleFormat::kS3m;
  plan.rows = fixed_rows ? 64 : between(64, 128);
  plan.samples = between(12, 31);
  plan.instruments = plan.format == ModuleFormat::kXm   ? between(8, 32)
                     : plan.format == ModuleFormat::kIt ? between(0, 24)
                                                        : 0;
  plan.speed = between(3, 8);
  plan.tempo = between(90, 180);
  plan.sample_bytes = static_cast<std::size_t>(between(50, 490)) * 1024;
  return plan;
}

std::string_view ModuleFormatName(ModuleFormat format) {
  switch (format) {
    case ModuleFormat::kMod: return "mod";
    case ModuleFormat::kXm: return "xm";
    case ModuleFormat::kS3m: return "s3m";
    case ModuleFormat::kIt: return "it";
  }
  return "?";
}

std::vector<std::uint8_t> WriteModuleBytes(const ModulePlan& plan) {
  return Write(plan, {});
}

void WriteModuleFile(const std::string& path, const ModulePlan& plan) {
  const std::vector<std::uint8_t> bytes = WriteModuleBytes(plan);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

double ModulePlaySeconds(const ModulePlan& plan) {
  return static_cast<double>(plan.orders) * plan.rows * plan.speed * 2.5 / plan.tempo;
}

double ModuleFirstSubsongSeconds(const ModulePlan& plan) {
  const int first = plan.orders / plan.subsongs + (plan.orders % plan.subsongs > 0 ? 1 : 0);
  return static_cast<double>(first) * plan.rows * plan.speed * 2.5 / plan.tempo;
}

int ModuleInstrumentCount(const ModulePlan& plan) {
  switch (plan.format) {
    case ModuleFormat::kXm: return plan.instruments;
    case ModuleFormat::kIt: return plan.instruments > 0 ? plan.instruments : plan.samples;
    case ModuleFormat::kMod:
    case ModuleFormat::kS3m: return plan.samples;
  }
  return 0;
}

std::vector<std::uint8_t> WriteDamagedModule(const ModulePlan& plan, ModuleDamage damage) {
  switch (damage) {
    case ModuleDamage::kHugeCounts: return Write(plan, {.huge_counts = true});
    case ModuleDamage::kHugeLengths: return Write(plan, {.huge_lengths = true});
    default: break;
  }
  std::vector<std::uint8_t> bytes = Write(plan, {});
  const std::size_t header = HeaderSize(plan.format);
  switch (damage) {
    case ModuleDamage::kTruncatedHeader:
      bytes.resize(header / 2);
      break;
    case ModuleDamage::kTruncatedBody:
      bytes.resize(header + (bytes.size() - header) / 2);
      break;
    case ModuleDamage::kWrongMagic:
      bytes[MagicOffset(plan.format)] = 'X';
      break;
    default:
      break;
  }
  return bytes;
}

std::string_view ModuleDamageName(ModuleDamage damage) {
  switch (damage) {
    case ModuleDamage::kTruncatedHeader: return "truncated_header";
    case ModuleDamage::kTruncatedBody: return "truncated_body";
    case ModuleDamage::kWrongMagic: return "wrong_magic";
    case ModuleDamage::kHugeCounts: return "huge_counts";
    case ModuleDamage::kHugeLengths: return "huge_lengths";
  }
  return "?";
}

}  // namespace trovane

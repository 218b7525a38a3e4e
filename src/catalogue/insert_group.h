#pragma once

#include <chrono>
#include <cstdint>

// A group of inserts (Table::BeginGroup to EndGroup): its transactions, when each is committed,
// and the pause between them in which other programs' writes get in.
namespace trovane {

// Invariants:
//  - open() only while grouping(): a transaction of grouped inserts is open only between
//    BeginGroup and EndGroup, which commits it. It is committed once it is older than the
//    commit interval, and the next one opens no sooner than the pause after that.
//  - committed() + the inserts in the open transaction = the inserts since BeginGroup that were
//    stored, less those lost with a transaction that failed. After such a failure, the first
//    committed() inserts since BeginGroup are stored; those after them may or may not be (a
//    failed flush leaves them in the log).
class InsertGroup {
 public:
  // A transaction of grouped inserts is committed once it is this old, so that a crash loses
  // at most this much of an import and other programs see it progress.
  static constexpr auto kCommitInterval = std::chrono::milliseconds(250);

  // After a transaction is committed for its age, the next one starts no sooner than this: the
  // moment in which a write of another program, trying every millisecond, gets in instead of
  // waiting for the whole import. At most 2% of an import that does nothing but insert; nothing
  // when reading its files takes as long.
  static constexpr auto kPause = std::chrono::milliseconds(5);

  bool grouping() const { return grouping_; }
  bool open() const { return open_; }
  std::int64_t committed() const { return committed_; }

  // BeginGroup: from now on inserts are grouped, and counted from zero.
  void Begin();
  // EndGroup: inserts are no longer grouped; the caller commits the open transaction.
  void End();

  // Sleeps out what remains of the pause; the caller then opens the transaction and calls
  // Opened.
  void WaitForPause() const;
  void Opened();
  // Whether the open transaction is old enough to be committed.
  bool Due() const;
  // The open transaction was committed.
  void Committed();
  // The open transaction was committed because it was due: the pause begins.
  void StartPause();
  // The open transaction was rolled back: its inserts are lost.
  void RolledBack();
  // An insert was stored: in the open transaction, or committed on its own.
  void Inserted();

 private:
  using Clock = std::chrono::steady_clock;

  bool grouping_ = false;
  bool open_ = false;
  Clock::time_point opened_at_;
  Clock::time_point next_open_at_;
  std::int64_t open_inserts_ = 0;
  std::int64_t committed_ = 0;
};

}  // namespace trovane

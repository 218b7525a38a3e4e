/*
 * Keeps the clock and counters for grouped inserts. The table calls these methods around its own
 * transactions; this class only records times and counts.
 */
#include "catalogue/insert_group.h"

#include <thread>

namespace trovane {

void InsertGroup::Begin() {
  grouping_ = true;
  open_inserts_ = 0;
  committed_ = 0;
}

void InsertGroup::End() {
  grouping_ = false;
}

void InsertGroup::WaitForPause() const {
  if (const auto now = Clock::now(); now < next_open_at_) {
    std::this_thread::sleep_for(next_open_at_ - now);
  }
}

void InsertGroup::Opened() {
  open_ = true;
  opened_at_ = Clock::now();
}

bool InsertGroup::Due() const {
  return Clock::now() - opened_at_ >= kCommitInterval;
}

void InsertGroup::Committed() {
  open_ = false;
  committed_ += open_inserts_;
  open_inserts_ = 0;
}

void InsertGroup::StartPause() {
  next_open_at_ = Clock::now() + kPause;
}

void InsertGroup::RolledBack() {
  open_ = false;
  open_inserts_ = 0;
}

void InsertGroup::Inserted() {
  // Outside a group nothing is counted. With no open transaction the insert was committed on its
  // own, so it is added straight to committed_.
  if (grouping_) ++(open_ ? open_inserts_ : committed_);
}

}  // namespace trovane

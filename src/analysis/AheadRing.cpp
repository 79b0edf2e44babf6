#include "analysis/AheadRing.h"

namespace analysis {

AheadRing::AheadRing(std::size_t slots, std::size_t byteBudget, std::size_t ownerBatch)
    : slots_(slots), byteBudget_(byteBudget), ownerBatch_(ownerBatch < 1 ? 1 : ownerBatch) {
  for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].piece = i;
}

bool AheadRing::WorkerMayClaim(std::uint64_t piece) const {
  const Slot& slot = slots_[SlotOf(piece)];
  return slot.piece == piece && (slot.state != State::kFree || bytesAhead_ <= byteBudget_);
}

void AheadRing::FreeIfDone(Slot& slot) {
  if (!slot.ownerDone || !slot.workerDone) return;
  slot.piece += slots_.size();
  slot.state = State::kFree;
  slot.ownerDone = false;
  slot.workerDone = false;
  slot.bytes = 0;
}

AheadRing::Take AheadRing::OwnerTake(std::uint64_t piece, std::uint64_t* ahead) {
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[SlotOf(piece)];
  for (;;) {
    if (slot.piece == piece && slot.state == State::kReady) {
      bytesAhead_ -= slot.bytes;
      slot.bytes = 0;
      if (workerWaitsFor_ != kNone && bytesAhead_ <= byteBudget_ / 2) workerWakes_.notify_one();
      return Take::kFilled;
    }
    if (slot.piece == piece && slot.state == State::kOwnerReady) return Take::kFilled;
    if (slot.piece == piece && slot.state == State::kFree) {
      slot.state = State::kOwner;
      if (workerWaitsFor_ == piece) workerWakes_.notify_one();
      return Take::kFill;
    }
    if (workerGone_ || stopped_) {
      // Nobody else uses the slots any more; whatever the slot held is over.
      slot = Slot{piece, State::kOwner, false, true, 0};
      return Take::kFill;
    }
    if (ahead != nullptr && slot.piece == piece) {
      for (std::uint64_t later = piece + 1; later < piece + slots_.size(); ++later) {
        Slot& other = slots_[SlotOf(later)];
        if (other.piece == later && other.state == State::kFree) {
          other.state = State::kOwner;
          *ahead = later;
          return Take::kFillAhead;
        }
      }
    }
    ownerWaitsFor_ = slot.piece == piece ? piece + ownerBatch_ - 1 : piece;
    ownerWakes_.wait(lock);
    ownerWaitsFor_ = kNone;
  }
}

void AheadRing::OwnerFilled(std::uint64_t piece) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[SlotOf(piece)];
  slot.state = State::kOwnerReady;
  if (workerWaitsFor_ == piece) workerWakes_.notify_one();
}

void AheadRing::OwnerDone(std::uint64_t piece) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[SlotOf(piece)];
  slot.ownerDone = true;
  FreeIfDone(slot);
  // Wake a worker that waits for room only once a quarter of the ring is
  // free, so that it fills several pieces per wake-up.
  if (workerWaitsFor_ != kNone &&
      piece + slots_.size() + 1 >= workerWaitsFor_ + slots_.size() / 4 &&
      WorkerMayClaim(workerWaitsFor_)) {
    workerWakes_.notify_one();
  }
}

AheadRing::Claim AheadRing::WorkerClaim(std::uint64_t piece) {
  std::unique_lock lock(mutex_);
  while (!stopped_ && !WorkerMayClaim(piece)) {
    // An owner waiting for a batch gets what there is.
    if (ownerWaitsFor_ != kNone) ownerWakes_.notify_one();
    workerWaitsFor_ = piece;
    workerWakes_.wait(lock);
  }
  workerWaitsFor_ = kNone;
  if (stopped_) return Claim::kStop;
  Slot& slot = slots_[SlotOf(piece)];
  if (slot.state == State::kFree) {
    slot.state = State::kWorker;
    return Claim::kFill;
  }
  return Claim::kOwnerHasIt;
}

void AheadRing::WorkerFilled(std::uint64_t piece, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[SlotOf(piece)];
  slot.state = State::kReady;
  slot.bytes = bytes;
  bytesAhead_ += bytes;
  if (ownerWaitsFor_ != kNone && piece >= ownerWaitsFor_) ownerWakes_.notify_one();
}

bool AheadRing::WaitOwnerFilled(std::uint64_t piece) {
  std::unique_lock lock(mutex_);
  const Slot& slot = slots_[SlotOf(piece)];
  while (!stopped_ && slot.state != State::kOwnerReady) {
    workerWaitsFor_ = piece;
    workerWakes_.wait(lock);
  }
  workerWaitsFor_ = kNone;
  return !stopped_;
}

void AheadRing::WorkerDone(std::uint64_t piece) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[SlotOf(piece)];
  slot.workerDone = true;
  FreeIfDone(slot);
  // The owner may wait for this slot to take its next piece.
  if (ownerWaitsFor_ == slot.piece) ownerWakes_.notify_one();
}

void AheadRing::Stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  workerWakes_.notify_all();
  ownerWakes_.notify_all();
}

void AheadRing::WorkerGone() {
  std::lock_guard lock(mutex_);
  workerGone_ = true;
  ownerWakes_.notify_all();
}

}  // namespace analysis

namespace analysis {

AheadWorker::~AheadWorker() {
  ring_.Stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace analysis

#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace analysis {

// Hands numbered pieces of work (the scan's folders, the measuring's blocks
// of files) from a worker thread to the thread that owns the results, in
// order, through a fixed ring of slots: piece k lives in slot k % Slots().
// The caller keeps the pieces' data in its own array indexed the same way;
// the ring only says who may touch which slot when:
//
// - The worker claims pieces in order and fills them ahead of the owner, at
//   most Slots() pieces and about `byteBudget` bytes of filled pieces ahead.
// - The owner takes pieces in order. A piece the worker has not claimed yet
//   the owner fills itself, so it never waits for a worker that lags or is
//   gone; it waits only while the worker is filling that very piece.
// - A slot is reused only when both sides are done with its piece: the
//   worker may read a piece the owner filled (the scan learns the
//   sub-folders from it) or skip it.
//
// Waits use one mutex and two condition variables, and a side wakes the
// other only when that one waits (the worker after a quarter of the ring is
// free again), so that a run does not pay a wake-up per piece.
class AheadRing {
 public:
  // An owner that has to wait sleeps until the worker is `ownerBatch`
  // pieces ahead (or waits itself, or ends), so that it then commits a run
  // of pieces without a wake-up for each.
  AheadRing(std::size_t slots, std::size_t byteBudget, std::size_t ownerBatch = 1);
  AheadRing(const AheadRing&) = delete;
  AheadRing& operator=(const AheadRing&) = delete;

  std::size_t Slots() const { return slots_.size(); }
  std::size_t SlotOf(std::uint64_t piece) const { return piece % slots_.size(); }

  // The owner's side, for pieces 0, 1, 2... in order. OwnerTake returns
  // kFilled when `piece` is filled (by the worker, or by the owner ahead),
  // kFill when the owner must fill it now. While the worker is filling
  // `piece`, an owner that passes `ahead` gets kFillAhead with a later piece
  // nobody has claimed, to fill meanwhile instead of waiting. After filling
  // a piece the owner calls OwnerFilled, and OwnerDone once the piece is
  // committed and its slot may be reused.
  enum class Take { kFilled, kFill, kFillAhead };
  Take OwnerTake(std::uint64_t piece, std::uint64_t* ahead = nullptr);
  void OwnerFilled(std::uint64_t piece);
  void OwnerDone(std::uint64_t piece);

  // The worker's side, for pieces 0, 1, 2... in order.
  enum class Claim { kStop, kFill, kOwnerHasIt };
  // Waits for room; kFill: the worker fills `piece` and calls WorkerFilled
  // with the bytes it holds. kOwnerHasIt: the owner fills it, and the
  // worker may read it after WaitOwnerFilled. Either way the worker calls
  // WorkerDone when it no longer reads the piece.
  Claim WorkerClaim(std::uint64_t piece);
  void WorkerFilled(std::uint64_t piece, std::size_t bytes);
  // Waits until the owner has filled `piece`; false when the ring stopped.
  bool WaitOwnerFilled(std::uint64_t piece);
  void WorkerDone(std::uint64_t piece);

  // Ends the worker's waits: Stop when the owner gives up, WorkerGone when
  // the worker ends (done or failed). After either, the owner fills every
  // piece the worker had not filled yet.
  void Stop();
  void WorkerGone();

 private:
  enum class State : std::uint8_t { kFree, kWorker, kReady, kOwner, kOwnerReady };
  struct Slot {
    std::uint64_t piece;
    State state = State::kFree;
    bool ownerDone = false;
    bool workerDone = false;
    std::size_t bytes = 0;
  };

  void FreeIfDone(Slot& slot);
  bool WorkerMayClaim(std::uint64_t piece) const;

  mutable std::mutex mutex_;
  std::condition_variable ownerWakes_;
  std::condition_variable workerWakes_;
  std::vector<Slot> slots_;
  std::size_t byteBudget_;
  std::size_t ownerBatch_;
  std::size_t bytesAhead_ = 0;
  bool stopped_ = false;
  bool workerGone_ = false;
  // The piece a waiting side waits for (the owner: the last of its batch);
  // kNone while it does not wait.
  static constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::uint64_t ownerWaitsFor_ = kNone;
  std::uint64_t workerWaitsFor_ = kNone;
};

// Runs `work` on a thread of its own for as long as the object lives and
// tells `ring` when it ends. The destructor stops the ring and joins the
// thread, so no worker outlives the run however the owner's work ends. When
// no thread can be started, the ring is told the worker is gone and the
// owner does all the work.
class AheadWorker {
 public:
  template <typename Work>
  AheadWorker(AheadRing& ring, Work work) : ring_(ring) {
    try {
      thread_ = std::thread([this, work]() mutable {
        try {
          work();
        } catch (...) {
          // The owner fills whatever the worker left; it meets the same
          // failure there and reports it.
        }
        ring_.WorkerGone();
      });
    } catch (const std::system_error&) {
      ring_.WorkerGone();
    }
  }
  ~AheadWorker();
  AheadWorker(const AheadWorker&) = delete;
  AheadWorker& operator=(const AheadWorker&) = delete;

 private:
  AheadRing& ring_;
  std::thread thread_;
};

}  // namespace analysis

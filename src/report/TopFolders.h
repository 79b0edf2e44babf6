#pragma once

#include "report/Result.h"

#include <cstddef>
#include <vector>

namespace report {

// Keeps, of the folders offered, the `count` whose files waste most: more
// slack first, and on equal slack the path that sorts first, so the choice
// does not depend on the order folders are offered in. Holds no more than
// `count` folders at any time.
class TopFolders {
 public:
  explicit TopFolders(int count);

  // Whether a folder with `slackBytes` could still enter; lets a caller skip
  // composing the path of a folder that cannot.
  bool Wants(ExactBytes slackBytes) const;
  // Offers one folder; it stays when it is among the best so far.
  void Offer(FolderSlack folder);
  // The folders kept, most slack first. Leaves this object empty.
  std::vector<FolderSlack> Take();

 private:
  std::size_t count_;
  // A heap whose front is the weakest folder kept.
  std::vector<FolderSlack> kept_;
};

}  // namespace report

#include "QuillmarshCore/Code/CodeChanges.h"

CodeChangeList::CodeChangeList(std::string branch, std::string base, std::string mergeBase,
                               std::filesystem::path root, std::vector<CodeChange> files)
    : branch(std::move(branch)),
      base(std::move(base)),
      mergeBase(std::move(mergeBase)),
      root(std::move(root)),
      files(CodeReviewOrder::sorted(std::move(files))) {}

// An owner of one pool block for the length of a scope: the block is freed when the holder goes,
// unless Release hands it on. It only removes repeated cleanup; it never changes who owns what.
#pragma once
#include "kit/memory/pool.h"
#include "uefi/base.h"

template <typename T>
class PoolHolder {
 public:
  PoolHolder() = default;
  explicit PoolHolder(T* block) : Block(block) {}
  PoolHolder(const PoolHolder&) = delete;
  PoolHolder& operator=(const PoolHolder&) = delete;
  PoolHolder(PoolHolder&& other) : Block(other.Release()) {}
  PoolHolder& operator=(PoolHolder&& other) {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~PoolHolder() { PoolFree(const_cast<VOID*>(static_cast<const VOID*>(Block))); }

  T* Get() const { return Block; }
  T* operator->() const { return Block; }
  explicit operator bool() const { return Block != nullptr; }

  // Gives the block up to the caller, who frees it from now on.
  T* Release() {
    T* block = Block;
    Block = nullptr;
    return block;
  }
  // Frees the held block and holds the new one.
  void Reset(T* block = nullptr) {
    if (block == Block) return;
    PoolFree(const_cast<VOID*>(static_cast<const VOID*>(Block)));
    Block = block;
  }
  // For an out-parameter that receives a new block: frees the held one first.
  T** Receive() {
    Reset();
    return &Block;
  }
  // For an in-out parameter that takes the held block and may free or replace it (a growing
  // text): the holder then holds whatever the callee left, NULL included.
  T** InOut() { return &Block; }

 private:
  T* Block = nullptr;
};

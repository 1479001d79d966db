/*
 * Exercises the circular doubly linked list and the helpers that turn a link or protocol pointer
 * back into its record. A small fixture links four records around a head, and the tests walk the
 * ring in both directions after inserting, removing or damaging links. Walking both ways matters
 * because the forward and back links are separate and can disagree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kit/list/list.h"

namespace {

struct ITEM {
  int Value;
  LIST_ENTRY Link;  // deliberately not first, so the record offset is not 0
};

// The walk stops at nothing but the head, so the ring must be intact. The damaged lists further
// down go to ListCount instead.
std::vector<int> Forward(const LIST_ENTRY* head) {
  std::vector<int> values;
  for (const LIST_ENTRY* n = GetFirstNode(head); !IsListHead(head, n); n = GetNextNode(head, n))
    values.push_back(RecordFromLink<ITEM, &ITEM::Link>(n)->Value);
  return values;
}

std::vector<int> Backward(const LIST_ENTRY* head) {
  std::vector<int> values;
  for (const LIST_ENTRY* n = GetLastNode(head); !IsListHead(head, n);
       n = GetPreviousNode(head, n))
    values.push_back(RecordFromLink<ITEM, &ITEM::Link>(n)->Value);
  return values;
}

// The head and the items hold each other's addresses, so a Fixture must stay where it was built; a
// copy would still point into the original.
struct Fixture {
  LIST_ENTRY head;
  ITEM items[4] = {{0, {}}, {1, {}}, {2, {}}, {3, {}}};
  // Head order 0 1 2 3, built with both insertions.
  Fixture() {
    // The order grows as 2, then 2 3, then 1 2 3, then 0 1 2 3. The head must be initialized
    // before the first insertion.
    InitializeListHead(&head);
    InsertTailList(&head, &items[2].Link);
    InsertTailList(&head, &items[3].Link);
    InsertHeadList(&head, &items[1].Link);
    InsertHeadList(&head, &items[0].Link);
  }
};

TEST(List, InsertionOrderBothWays) {
  Fixture f;
  EXPECT_EQ(Forward(&f.head), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Backward(&f.head), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(ListCount(&f.head), 4u);
  EXPECT_FALSE(IsListEmpty(&f.head));
  EXPECT_TRUE(IsNodeAtEnd(&f.head, &f.items[3].Link));
  EXPECT_FALSE(IsNodeAtEnd(&f.head, &f.items[2].Link));
  EXPECT_FALSE(IsNodeAtEnd(&f.head, &f.head));
}

TEST(List, EmptyHead) {
  LIST_ENTRY head;
  InitializeListHead(&head);
  EXPECT_TRUE(IsListEmpty(&head));
  EXPECT_EQ(ListCount(&head), 0u);
  EXPECT_TRUE(IsListHead(&head, GetFirstNode(&head)));
  // In an empty list the head's forward link is the head itself, so comparing that link alone
  // would wrongly call the head a last node.
  EXPECT_FALSE(IsNodeAtEnd(&head, &head));
}

TEST(List, RemovalKeepsTheRestLinked) {
  struct Row {
    const char* name;
    std::vector<int> removed;
    std::vector<int> left;
  };
  const Row ROWS[] = {
      {"first", {0}, {1, 2, 3}},
      {"middle", {2}, {0, 1, 3}},
      {"last", {3}, {0, 1, 2}},
      {"all_in_mixed_order", {2, 0, 3, 1}, {}},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    Fixture f;
    // Each value doubles as the index of its item.
    for (int value : row.removed) {
      LIST_ENTRY* link = &f.items[value].Link;
      // Read before the removal, which makes the link point to itself. For the last item the
      // expected successor is the head.
      LIST_ENTRY* expected_next = link->ForwardLink;
      EXPECT_EQ(RemoveEntryList(link), expected_next);
      EXPECT_TRUE(IsListEmpty(link));  // self-linked: a second removal is harmless
      RemoveEntryList(link);
    }
    EXPECT_EQ(Forward(&f.head), row.left);
    EXPECT_EQ(Backward(&f.head), std::vector<int>(row.left.rbegin(), row.left.rend()));
    EXPECT_EQ(ListCount(&f.head), row.left.size());
    EXPECT_EQ(IsListEmpty(&f.head), row.left.empty());
  }
}

TEST(List, CountStopsAtABrokenLink) {
  struct Row {
    const char* name;
    void (*damage)(Fixture&);
    UINTN count;
  };
  // Counting goes on while each node's back link names the node it was reached from. In the cycle,
  // item 3 leads to item 1, whose back link names item 0, so the count ends at 4 instead of
  // looping. A stale back link in the head does not change the count.
  const Row ROWS[] = {
      {"intact", [](Fixture&) {}, 4},
      {"null_forward_link", [](Fixture& f) { f.items[1].Link.ForwardLink = nullptr; }, 2},
      {"back_link_elsewhere", [](Fixture& f) { f.items[2].Link.BackLink = &f.items[0].Link; }, 2},
      {"cycle_that_skips_the_head",
       [](Fixture& f) { f.items[3].Link.ForwardLink = &f.items[1].Link; }, 4},
      {"self_loop", [](Fixture& f) { f.items[0].Link.ForwardLink = &f.items[0].Link; }, 1},
      {"head_back_link_stale", [](Fixture& f) { f.head.BackLink = &f.items[1].Link; }, 4},
  };
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    // Built anew for each row, since the damage is never undone.
    Fixture f;
    row.damage(f);
    EXPECT_EQ(ListCount(&f.head), row.count);
  }
}

TEST(List, WalkersGoEitherWay) {
  Fixture f;
  LIST_ENTRY* second = &f.items[1].Link;
  EXPECT_EQ(ListNext(&f.head, second), &f.items[2].Link);
  EXPECT_EQ(ListPrevious(&f.head, second), &f.items[0].Link);
  // Past the last record the walk reaches the head, from either end.
  EXPECT_EQ(ListNext(&f.head, &f.items[3].Link), &f.head);
  EXPECT_EQ(ListPrevious(&f.head, &f.items[0].Link), &f.head);
}

struct TABLE {
  int (*Member)();
};
struct PROTOCOL_RECORD {
  TABLE Protocol;
  int Private;
};

TEST(Record, FromLinkAndFromProtocol) {
  ITEM item{7, {}};
  EXPECT_EQ((RecordFromLink<ITEM, &ITEM::Link>(&item.Link)), &item);
  // A null link must give a null record. Because Link is not at offset 0, plain subtraction would
  // give a non-null address.
  EXPECT_EQ((RecordFromLink<ITEM, &ITEM::Link>(static_cast<LIST_ENTRY*>(nullptr))), nullptr);
  PROTOCOL_RECORD record{{nullptr}, 5};
  TABLE* table = &record.Protocol;
  EXPECT_EQ(RecordFromProtocol<PROTOCOL_RECORD>(table)->Private, 5);
  EXPECT_EQ(RecordFromProtocol<PROTOCOL_RECORD>(static_cast<TABLE*>(nullptr)), nullptr);
}

}  // namespace

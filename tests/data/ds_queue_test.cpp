// ds_queue, ds_stack and ds_priority: compaction, storage written by the text form, ties.
#include <string>
#include <vector>

#include "ds_support.h"

using namespace test;

namespace {

using DsQueueTest = DsFixture;

TEST_F(DsQueueTest, DequeueCompactsOnceHeadPassesHalfTheTail) {
  double h = DsReal("ds_queue_create");
  for (int i = 1; i <= 40; ++i)
    Ds("ds_queue_enqueue", {Real(h), Real(i)});
  CDS_Queue* q = DsQueue_Find(static_cast<int32_t>(h));
  for (int i = 1; i <= 17; ++i)
    EXPECT_EQ(DsReal("ds_queue_dequeue", {Real(h)}), i);
  EXPECT_EQ(q->head, 17);  // 17 > 16 but not > 40 / 2
  EXPECT_EQ(q->tail, 40);
  for (int i = 18; i <= 20; ++i)
    DsReal("ds_queue_dequeue", {Real(h)});
  EXPECT_EQ(q->head, 20);
  EXPECT_EQ(DsReal("ds_queue_dequeue", {Real(h)}), 21);  // head 21 > 20: compaction
  EXPECT_EQ(q->head, 0);
  EXPECT_EQ(q->tail, 19);
  EXPECT_EQ(DsReal("ds_queue_dequeue", {Real(h)}), 22);
  EXPECT_EQ(DsReal("ds_queue_head", {Real(h)}), 23);
  EXPECT_EQ(DsReal("ds_queue_tail", {Real(h)}), 40);
  EXPECT_EQ(DsReal("ds_queue_size", {Real(h)}), 18);
}

TEST_F(DsQueueTest, QueueTextKeepsDequeuedSlots) {
  double h = DsReal("ds_queue_create");
  Ds("ds_queue_enqueue", {Real(h), Str("a"), Str("b"), Str("c")});
  Ds("ds_queue_dequeue", {Real(h)});
  RValue text = Ds("ds_queue_write", {Real(h)});
  double back = DsReal("ds_queue_create");
  Ds("ds_queue_read", {Real(back), text});
  CDS_Queue* q = DsQueue_Find(static_cast<int32_t>(back));
  EXPECT_EQ(q->head, 1);
  EXPECT_EQ(q->tail, 3);
  EXPECT_EQ(q->capacity, 16);
  EXPECT_EQ(Text(q->data[0]), "a");
  EXPECT_EQ(Text(Ds("ds_queue_dequeue", {Real(back)})), "b");

  Ds("ds_queue_clear", {Real(back)});
  EXPECT_EQ(q->capacity, 0);
  Ds("ds_queue_enqueue", {Real(back), Real(1)});
  EXPECT_EQ(q->capacity, 16);
  // No value: nothing, no error.
  EXPECT_EQ(ErrorOf([&] { Ds("ds_queue_enqueue", {Real(back)}); }), "");
  EXPECT_EQ(DsReal("ds_queue_size", {Real(back)}), 1);
  // A record whose head lies past its tail is refused.
  Ds("ds_queue_read", {Real(back), Str("CB000000010000000200000000000000")});
  EXPECT_EQ(DsReal("ds_queue_size", {Real(back)}), 1);
}

TEST_F(DsQueueTest, Stack) {
  double s = DsReal("ds_stack_create");
  EXPECT_EQ(Ds("ds_stack_pop", {Real(s)}).Kind(), VALUE_UNDEFINED);
  Ds("ds_stack_push", {Real(s), Real(1), Real(2), Real(3)});
  EXPECT_EQ(DsReal("ds_stack_top", {Real(s)}), 3);
  RValue text = Ds("ds_stack_write", {Real(s)});
  EXPECT_EQ(Text(text), std::string("67000000") + "03000000" + "00000000" + "000000000000F03F" +
                            "00000000" + "0000000000000040" + "00000000" + "0000000000000840");
  EXPECT_EQ(DsReal("ds_stack_pop", {Real(s)}), 3);
  EXPECT_EQ(DsReal("ds_stack_size", {Real(s)}), 2);
  EXPECT_EQ(ErrorOf([&] { Ds("ds_stack_push", {Real(s)}); }), kDsBadHandle);
  double back = DsReal("ds_stack_create");
  Ds("ds_stack_read", {Real(back), text});
  EXPECT_EQ(DsReal("ds_stack_pop", {Real(back)}), 3);
}

TEST_F(DsQueueTest, PriorityTiesGoToTheEarliestPosition) {
  double p = DsReal("ds_priority_create");
  Ds("ds_priority_add", {Real(p), Str("a"), Real(5)});
  Ds("ds_priority_add", {Real(p), Str("b"), Real(5)});
  Ds("ds_priority_add", {Real(p), Str("c"), Real(1)});
  EXPECT_EQ(Text(Ds("ds_priority_find_max", {Real(p)})), "a");
  EXPECT_EQ(Text(Ds("ds_priority_find_min", {Real(p)})), "c");
  EXPECT_EQ(Text(Ds("ds_priority_delete_max", {Real(p)})), "a");  // storage is now c, b
  EXPECT_EQ(Text(Ds("ds_priority_find_max", {Real(p)})), "b");
  EXPECT_EQ(Text(Ds("ds_priority_delete_max", {Real(p)})), "b");
  EXPECT_EQ(Text(Ds("ds_priority_delete_min", {Real(p)})), "c");
  EXPECT_EQ(DsReal("ds_priority_delete_min", {Real(p)}), 0);
  EXPECT_EQ(Ds("ds_priority_find_min", {Real(p)}).Kind(), VALUE_UNDEFINED);

  // Within the precision two priorities tie, so the earlier pair wins both ways.
  Ds("ds_priority_add", {Real(p), Str("x"), Real(1.0)});
  Ds("ds_priority_add", {Real(p), Str("y"), Real(1.0 + 1e-9)});
  EXPECT_EQ(Text(Ds("ds_priority_find_max", {Real(p)})), "x");
  EXPECT_EQ(Text(Ds("ds_priority_find_min", {Real(p)})), "x");
}

TEST_F(DsQueueTest, PriorityFirstOccurrenceAndTextForm) {
  double p = DsReal("ds_priority_create");
  Ds("ds_priority_add", {Real(p), Str("v"), Real(1)});
  Ds("ds_priority_add", {Real(p), Str("w"), Real(2)});
  Ds("ds_priority_add", {Real(p), Str("v"), Real(3)});
  Ds("ds_priority_change_priority", {Real(p), Str("v"), Real(10)});
  EXPECT_EQ(DsReal("ds_priority_find_priority", {Real(p), Str("v")}), 10);
  Ds("ds_priority_delete_value", {Real(p), Str("v")});
  EXPECT_EQ(DsReal("ds_priority_find_priority", {Real(p), Str("v")}), 3);
  EXPECT_EQ(Ds("ds_priority_find_priority", {Real(p), Str("none")}).Kind(), VALUE_UNDEFINED);

  RValue text = Ds("ds_priority_write", {Real(p)});
  double back = DsReal("ds_priority_create");
  Ds("ds_priority_read", {Real(back), text});
  CDS_Priority* q = DsPriority_Find(static_cast<int32_t>(back));
  EXPECT_EQ(q->count, 2);
  EXPECT_EQ(q->valueCapacity, 2);
  EXPECT_EQ(Text(q->values[0]), "v");  // the last pair moved into the deleted position
  EXPECT_EQ(Text(Ds("ds_priority_write", {Real(back)})), Text(text));
}

}  // namespace

/*
 * Checks the adapter contract. TestAdapter builds and hands over a tree only between the bridge's
 * initial-tree request and its deactivation, and it posts each bridge request as an Event in
 * order. Once destroyed, it posts nothing more. NullAdapter never builds a tree and never reports
 * itself active.
 */
#include <gtest/gtest.h>

#include "platform_a11y/a11y.hpp"

using namespace platform::a11y;

TEST(TestAdapter, RecordsUpdatesOnlyWhileActiveAndPostsRequests) {
    auto bridge = std::make_shared<TestBridge>();
    std::vector<Event> posted;
    auto adapter = std::make_unique<TestAdapter>(bridge, [&](Event e) { posted.push_back(e); });
    TreeUpdate t;
    t.nodes.emplace_back(1, Node{});
    int built_count = 0;
    const auto build = [&] {
        ++built_count;
        return t;
    };
    adapter->update_if_active(build);
    EXPECT_TRUE(bridge->updates().empty());
    // The build callback is counted so the test can tell that an inactive adapter never calls it.
    EXPECT_EQ(built_count, 0);  // nobody listens: the tree is not even built

    bridge->request_initial_tree();
    EXPECT_TRUE(adapter->active());
    adapter->update_if_active(build);
    ASSERT_EQ(bridge->updates().size(), 1u);
    EXPECT_EQ(bridge->updates()[0], t);

    bridge->request_action(7, Action::Focus);
    bridge->deactivate();
    adapter->update_if_active(build);
    EXPECT_EQ(bridge->updates().size(), 1u);
    // Still 1: the update after deactivate did not build.
    EXPECT_EQ(built_count, 1);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], Event(InitialTreeRequested{}));
    EXPECT_EQ(posted[1], Event(ActionRequested{7, Action::Focus, std::nullopt}));
    EXPECT_EQ(posted[2], Event(Deactivated{}));

    adapter.reset();
    bridge->request_action(1, Action::Click);  // nobody to post to: nothing happens
    EXPECT_EQ(posted.size(), 3u);
}

TEST(NullAdapter, IsNeverActive) {
    NullAdapter a;
    bool built = false;
    const auto build = [&] {
        built = true;
        return TreeUpdate{};
    };
    a.update_if_active(build);
    EXPECT_FALSE(built);
    EXPECT_FALSE(a.active());
}

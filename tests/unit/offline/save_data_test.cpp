/*
 * Tests how an incoming offline package is merged into the stored one and saved. merge_package
 * runs alone on tables of stored, incoming and expected JSON. save_offline_data is then driven
 * through SaveDataTest, which saves under a user name with a test clock and inspects the status
 * record, the stored package and the order files. The tests show that partial packages need
 * matching stored data and that sync times and user fields are stamped from the merged package.
 * They also show that old sent orders are removed only by a save that fully succeeds.
 */
#include "offline/save_data.h"

#include "store_fixture.h"

namespace orvane::offline::testing {
namespace {

Json j(const char* text) { return Json::parse(text); }

// One merge row: texts of the stored package, the incoming one, and what stored must equal
// afterwards.
struct MergeCase {
    const char* name;
    const char* stored;
    const char* incoming;
    const char* merged;
};

TEST(MergePackage, CollectionsAndPlainKeys) {
    // Collections hold objects matched by key, so_dien_thoai in khach and id elsewhere. The number
    // 912 matches the text "912" and replaces that item whole, taking the incoming key's type.
    // Unmatched items are appended, and a later duplicate in one package replaces the earlier
    // appended item in place.
    const MergeCase cases[] = {
        {"number key replaces text key whole",
         R"({"khach":[{"so_dien_thoai":"912","ten":"A","diem":3},{"so_dien_thoai":"913"}]})",
         R"({"khach":[{"so_dien_thoai":912,"ten":"B"}]})",
         R"({"khach":[{"so_dien_thoai":912,"ten":"B"},{"so_dien_thoai":"913"}]})"},
        {"text key replaces number key",
         R"({"don":[{"id":5,"tong":1}]})", R"({"don":[{"id":"5","tong":2}]})", R"({"don":[{"id":"5","tong":2}]})"},
        {"new items appended, later duplicate replaces the appended one",
         R"({"don":[{"id":1}]})", R"({"don":[{"id":2,"v":1},{"id":3},{"id":2,"v":2}]})",
         R"({"don":[{"id":1},{"id":2,"v":2},{"id":3}]})"},
        {"used-up card removes every stored item with its key",
         R"({"the_tra_truoc":[{"id":7,"con_lai":5},{"id":8},{"id":"7","con_lai":1}]})",
         R"({"the_tra_truoc":[{"id":7,"con_lai":0}]})", R"({"the_tra_truoc":[{"id":8}]})"},
        {"negative fraction is used up",
         R"({"the_tra_truoc":[{"id":7,"con_lai":5}]})", R"({"the_tra_truoc":[{"id":7,"con_lai":-0.5}]})",
         R"({"the_tra_truoc":[]})"},
        {"text zero and a quarter are not used up",
         R"({"the_tra_truoc":[]})", R"({"the_tra_truoc":[{"id":1,"con_lai":"0"},{"id":2,"con_lai":0.25}]})",
         R"({"the_tra_truoc":[{"id":1,"con_lai":"0"},{"id":2,"con_lai":0.25}]})"},
        {"used up first, then renewed: gone",
         R"({"lieu_trinh":[{"id":1,"con_lai":9}]})", R"({"lieu_trinh":[{"id":1,"con_lai":0},{"id":1,"con_lai":5}]})",
         R"({"lieu_trinh":[]})"},
        {"renewed first, then used up: gone",
         R"({"lieu_trinh":[]})", R"({"lieu_trinh":[{"id":1,"con_lai":5},{"id":1,"con_lai":0}]})",
         R"({"lieu_trinh":[]})"},
        {"server orders are never dropped as used up",
         R"({"don":[]})", R"({"don":[{"id":4,"con_lai":0}]})", R"({"don":[{"id":4,"con_lai":0}]})"},
        {"items without a key: incoming dropped, stored kept",
         R"({"lieu_trinh":[{"ten":"x"},{"id":1,"con_lai":2}]})",
         R"({"lieu_trinh":[{"ten":"y"},{"id":true},{"id":null},"z",{"id":1,"con_lai":0}]})",
         R"({"lieu_trinh":[{"ten":"x"}]})"},
        {"non-array collection ignored", R"({"khach":[{"so_dien_thoai":"1"}]})", R"({"khach":{"so_dien_thoai":"2"}})",
         R"({"khach":[{"so_dien_thoai":"1"}]})"},
        {"empty array creates the collection", R"({"a":1})", R"({"khach":[]})", R"({"a":1,"khach":[]})"},
        {"stored non-array becomes an array", R"({"don":"x"})", R"({"don":[{"id":1}]})", R"({"don":[{"id":1}]})"},
        {"loai of a partial package is kept from the full one", R"({"loai":"day-du"})", R"({"loai":"mot-phan"})",
         R"({"loai":"day-du"})"},
        {"other keys replaced whole, unmentioned kept",
         R"({"nguoi_dung":{"ten":"An","ma":1},"cai_dat":{"a":1},"giu":true})",
         R"({"nguoi_dung":{"ma":2},"cai_dat":null})", R"({"nguoi_dung":{"ma":2},"cai_dat":null,"giu":true})"},
    };
    // In the_tra_truoc and lieu_trinh, a numeric con_lai of 0 or less removes every stored item
    // with that key. Once one item in the package is used up, the key stays gone whatever order it
    // came in; "don" items are never dropped this way. Incoming items without a usable key are
    // dropped, stored ones kept, and a non-array incoming collection is ignored. Other keys
    // replace whole, null included, and a partial package's loai does not overwrite the stored
    // one.
    for (const MergeCase& c : cases) {
        Json stored = j(c.stored);
        merge_package(stored, j(c.incoming));
        EXPECT_EQ(stored, j(c.merged)) << c.name << ": " << stored.dump();
    }
}

TEST(MergePackage, FullOnlyWhenLoaiIsExactlyDayDu) {
    const std::pair<const char*, bool> cases[] = {
        {R"({"loai":"day-du"})", true},       {R"({"loai":"day-du "})", false}, {R"({"loai":"Day-du"})", false},
        {R"({"loai":["day-du"]})", false},    {R"({})", false},                 {R"(["day-du"])", false},
        {R"("day-du")", false},
    };
    // Only a top-level object whose loai is exactly "day-du" counts as full.
    for (const auto& [text, full] : cases) EXPECT_EQ(is_full_package(j(text)), full) << text;
}

class SaveDataTest : public StoreTest {
protected:
    // Each save is stamped through the fixture clock's function, so tests move clock.now between
    // saves.
    Result<void> save(const char* data, std::string_view user) {
        return save_offline_data(*store, j(data), user, clock.fn());
    }
    Json stored() { return read_offline_data(*store).value_or(Json("<none>")); }
    TestClock clock;
};

TEST_F(SaveDataTest, FullThenPartialStampsTheStatus) {
    // user " an " is stored trimmed as "an", user_name comes from nguoi_dung.ten, and next_mark
    // comes from moc_lan_sau.
    auto first = save(R"({"loai":"day-du","moc_lan_sau":"m1","nguoi_dung":{"ten":"Lê An"},
                         "the_tra_truoc":[{"id":1,"con_lai":0}]})", " an ");
    ASSERT_TRUE(first) << first.error();
    OfflineState state = get_state();
    EXPECT_EQ(state.synced_at, clock.now);
    EXPECT_EQ(state.full_synced_at, clock.now);
    EXPECT_EQ(state.next_mark, "m1");
    EXPECT_EQ(state.user, "an");
    EXPECT_EQ(state.user_name, "Lê An");
    EXPECT_EQ(stored()["the_tra_truoc"], j(R"([{"id":1,"con_lai":0}])"));  // kept as sent

    const std::uint64_t full_at = clock.now;
    // A partial save moves synced_at but leaves full_synced_at at the full save's time.
    clock.now += 60;
    ASSERT_TRUE(save(R"({"khach":[{"so_dien_thoai":"1"}]})", "an\t"));
    state = get_state();
    EXPECT_EQ(state.synced_at, clock.now);
    EXPECT_EQ(state.full_synced_at, full_at);
    EXPECT_EQ(state.next_mark, "m1");  // still in the merged value
    EXPECT_EQ(state.user_name, "Lê An");

    clock.now += 60;
    // An empty moc_lan_sau stays an empty string, not null, and a nguoi_dung without ten clears
    // user_name.
    ASSERT_TRUE(save(R"({"moc_lan_sau":"","nguoi_dung":{"ma":3}})", "an"));
    state = get_state();
    EXPECT_EQ(state.next_mark, "");
    EXPECT_EQ(state.user_name, std::nullopt);

    clock.now += 60;
    ASSERT_TRUE(save(R"([1,2])", "an"));  // not an object: data kept, time refreshed
    EXPECT_EQ(get_state().synced_at, clock.now);
    EXPECT_EQ(stored()["khach"], j(R"([{"so_dien_thoai":"1"}])"));

    // A full package replaces the stored one whole, with no merge. next_mark returns to null, and
    // the user switches to binh without the same-user check that partial packages face.
    ASSERT_TRUE(save(R"({"loai":"day-du"})", "binh"));
    state = get_state();
    EXPECT_EQ(state.next_mark, std::nullopt);
    EXPECT_EQ(state.user, "binh");
    EXPECT_EQ(stored(), j(R"({"loai":"day-du"})"));
}

TEST_F(SaveDataTest, PartialPackagesNeedStoredDataFromTheSameUser) {
    const auto full = R"({"loai":"day-du","a":1})";
    struct Case {
        const char* name;
        bool store_full_first;
        const char* full_user;
        const char* partial_user;
        bool accepted;
    };
    // A partial package needs a stored package and the same user after trimming whitespace,
    // including U+3000. The comparison is case-sensitive, and two names that trim to empty match.
    const Case cases[] = {
        {"first package partial", false, "", "an", false},
        {"same user", true, "an", "an", true},
        {"spaces and line breaks around", true, "an", "\u3000 an\n", true},
        {"other letter case", true, "an", "An", false},
        {"other user", true, "an", "binh", false},
        {"empty user after empty user", true, "  ", "", true},
    };
    for (const Case& c : cases) {
        // Each case starts without data or status files.
        std::filesystem::remove(data_file());
        std::filesystem::remove(state_file());
        if (c.store_full_first) {
            ASSERT_TRUE(save(full, c.full_user)) << c.name;
        }
        const auto before = tree(store_dir());
        auto saved = save(R"({"b":2})", c.partial_user);
        EXPECT_EQ(saved.ok(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(saved.error(), "Cần lấy đủ dữ liệu trước.") << c.name;
            // A refusal writes nothing: the whole store tree compares equal.
            EXPECT_EQ(tree(store_dir()), before) << c.name;
        }
    }
}

TEST_F(SaveDataTest, SentOrdersGoAfterSevenDays) {
    struct Case {
        const char* state;
        std::optional<std::uint64_t> sent_ago;  // none: never sent
        bool kept;
    };
    // Only "da-gui" orders sent more than kSentOrderRetentionSeconds ago are removed. Exactly that
    // age is kept, and other states or a missing sent_at are never removed by age.
    const Case cases[] = {
        {"da-gui", kSentOrderRetentionSeconds, true},
        {"da-gui", kSentOrderRetentionSeconds + 1, false},
        {"da-gui", 0, true},
        {"cho-gui", kSentOrderRetentionSeconds * 10, true},
        {"loi", kSentOrderRetentionSeconds * 10, true},
        {"da-gui", std::nullopt, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        LocalOrder o = order(++n, 1);
        o.state = c.state;
        if (c.sent_ago) o.sent_at = clock.now - *c.sent_ago;
        put(o);
    }
    LocalOrder future = order(++n, 1, "da-gui");
    future.sent_at = clock.now + 1'000'000;  // clock set back: counts as just sent
    put(future);

    ASSERT_TRUE(save(R"({"loai":"day-du"})", "an"));
    n = 0;
    for (const Case& c : cases) {
        ++n;
        EXPECT_EQ(fs::exists(order_file(uid(n))), c.kept) << c.state << " " << c.sent_ago.value_or(0);
    }
    // uid(n + 1) is the future-dated order put after the loop.
    EXPECT_TRUE(fs::exists(order_file(uid(n + 1))));
}

TEST_F(SaveDataTest, FailedWritesAndRefusalsRemoveNoOrders) {
    LocalOrder old_sent = order(1, 1, "da-gui");
    old_sent.sent_at = 1;
    put(old_sent);
    // sent_at 1 is far past the retention, so this save removes the order; it is put back next.
    ASSERT_TRUE(save(R"({"loai":"day-du","v":1})", "an"));
    put(old_sent);  // back again for the failures below
    const OfflineState before_state = get_state();

    clock.now += 100;
    // A blocked package write changes nothing: the package, synced_at and the expired order all
    // stay.
    block_write_of(data_file());
    auto failed = save(R"({"loai":"day-du","v":2})", "an");
    ASSERT_FALSE(failed);
    // rfind at 0 checks only that the message begins with the fixed prefix.
    EXPECT_EQ(failed.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << failed.error();
    EXPECT_EQ(stored()["v"], 1);
    EXPECT_EQ(get_state().synced_at, before_state.synced_at);
    EXPECT_TRUE(fs::exists(order_file(uid(1))));
    // Clears the entry at du-lieu.tam so the next package write is not blocked.
    fs::remove_all(store_dir() / "du-lieu.tam");

    block_write_of(state_file());
    failed = save(R"({"loai":"day-du","v":3})", "an");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().rfind("Không ghi được dữ liệu trên máy: ", 0), 0u) << failed.error();
    EXPECT_EQ(stored()["v"], 3);  // the package went in before the status write failed
    EXPECT_EQ(get_state().synced_at, before_state.synced_at);
    EXPECT_TRUE(fs::exists(order_file(uid(1))));
}

TEST_F(SaveDataTest, UnreadableStatusStartsAFreshRecord) {
    ASSERT_TRUE(save(R"({"loai":"day-du"})", "an"));
    put(OfflineState{1, 1, std::nullopt, "an", std::nullopt, 41});
    write(state_file(), "garbage");
    // Garbage in the status file reads as defaults, losing the stored user, so a partial save is
    // refused despite the stored package.
    EXPECT_EQ(save(R"({"b":1})", "an").error(), "Cần lấy đủ dữ liệu trước.");
    ASSERT_TRUE(save(R"({"loai":"day-du"})", "an"));
    // Starting over resets the sequence to 0 rather than keeping the 41 written earlier.
    EXPECT_EQ(get_state().sequence, 0u);
}

TEST_F(SaveDataTest, TooDeepPackageLeavesTheStoredOne) {
    ASSERT_TRUE(save(R"({"loai":"day-du","v":1})", "an"));
    Json deep = Json::array();
    // 130 nested arrays inside the object exceed the 127-level limit, so the save fails before
    // touching the stored package.
    for (int i = 0; i < 130; ++i) deep = Json::array({deep});
    auto failed = save_offline_data(*store, Json{{"loai", "day-du"}, {"sau", deep}}, "an", clock.fn());
    ASSERT_FALSE(failed);
    EXPECT_EQ(stored()["v"], 1);
}

}  // namespace
}  // namespace orvane::offline::testing

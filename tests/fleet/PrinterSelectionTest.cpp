// The texts that choose printers, ports and networks for fleet work, and the
// printer editor's address check.
#include "fleet/PrinterSelection.h"

#include <gtest/gtest.h>

using namespace pellum::fleet;

TEST(PrinterSelection, EntrySelections) {
    struct Case {
        const char* spec;
        int count;
        QList<int> want; // empty: refused
    } cases[] = {
        {"all", 3, {1, 2, 3}},
        {"", 2, {1, 2}},
        {"ALL", 1, {1}},
        {"1,3-5", 6, {1, 3, 4, 5}},
        {"5-3", 6, {}},               // reversed range
        {"3-5,4,1", 6, {1, 3, 4, 5}}, // repeats and order do not matter
        {" 2 , 4 ", 4, {2, 4}},
        {"0", 3, {}}, // entries count from 1
        {"4", 3, {}}, // beyond the list
        {"1-", 3, {}},
        {"1,,2", 3, {}},
        {"-1", 3, {}},
        {"1-2-3", 3, {}},
        {"x", 3, {}},
        {"99999999999", 3, {}},
    };
    for (const Case& c : cases) {
        QList<int> got;
        QString error;
        const bool ok = ParseEntrySpec(QString::fromLatin1(c.spec), c.count, &got, &error);
        EXPECT_EQ(ok, !c.want.isEmpty()) << c.spec;
        if (ok)
            EXPECT_EQ(got, c.want) << c.spec;
        else
            EXPECT_FALSE(error.isEmpty()) << c.spec;
    }
}

TEST(PrinterSelection, PortRanges) {
    struct Case {
        const char* text;
        int first, last; // 0: refused
    } cases[] = {
        {"9100", 9100, 9100}, {"9100-9110", 9100, 9110}, {"1-65535", 1, 65535}, {"0", 0, 0},
        {"65536", 0, 0},      {"9110-9100", 0, 0},       {"9100-", 0, 0},       {"a-b", 0, 0},
    };
    for (const Case& c : cases) {
        std::uint16_t first = 0, last = 0;
        QString error;
        const bool ok = ParsePortRange(QString::fromLatin1(c.text), &first, &last, &error);
        EXPECT_EQ(ok, c.first != 0) << c.text;
        if (ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        }
    }
}

TEST(PrinterSelection, NetworksUpToASlash16) {
    QList<std::uint32_t> hosts;
    QString error;
    ASSERT_TRUE(ParseNetwork(QStringLiteral("127.0.0.0/30"), &hosts, &error));
    // Network and broadcast addresses are left out.
    EXPECT_EQ(hosts, (QList<std::uint32_t>{0x7F000001, 0x7F000002}));

    ASSERT_TRUE(ParseNetwork(QStringLiteral("127.0.0.5"), &hosts, &error));
    EXPECT_EQ(hosts, QList<std::uint32_t>{0x7F000005});
    ASSERT_TRUE(ParseNetwork(QStringLiteral("127.0.0.4/31"), &hosts, &error));
    EXPECT_EQ(hosts, (QList<std::uint32_t>{0x7F000004, 0x7F000005}));

    // Host bits in the address are ignored: the whole network is scanned.
    ASSERT_TRUE(ParseNetwork(QStringLiteral("10.1.2.3/16"), &hosts, &error));
    EXPECT_EQ(hosts.size(), 65534);
    EXPECT_EQ(AddressText(hosts.first()), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(AddressText(hosts.last()), QStringLiteral("10.1.255.254"));

    for (const char* refused : {"10.0.0.0/15", "10.0.0.0/8", "0.0.0.0/0"}) {
        EXPECT_FALSE(ParseNetwork(QString::fromLatin1(refused), &hosts, &error)) << refused;
        EXPECT_TRUE(error.contains(QStringLiteral("/16"))) << refused;
    }
    for (const char* bad : {"10.0.0/24", "10.0.0.256/24", "10.0.0.0/33", "10.0.0.0/", "host/24",
                            "10.0.0.0/24/1", "1.2.3.4/ 8"}) {
        error.clear();
        EXPECT_FALSE(ParseNetwork(QString::fromLatin1(bad), &hosts, &error)) << bad;
    }
}

TEST(PrinterSelection, EditorAddressCheck) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.0.33", true},
        {"127.0.0.1:9100", true},
        {"printer-3.shop.example", true},
        {"lab7", true},
        {"PRN01:9101", true},
        {"256.1.1.1", false}, // a number above 255
        {"192.168.0", false}, // three numbers: no address, and not a name
        {"192.168.0.33.1", false},
        {"1.2.3.4:0", false},
        {"1.2.3.4:65536", false},
        {"1.2.3.4:", false},
        {"", false},
        {"-bad.example", false},
        {"bad-.example", false},
        {"two words", false},
        {"a..b", false},
        {"192.168.0.033", true}, // leading zeros are still four numbers 0-255
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNetworkAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
}

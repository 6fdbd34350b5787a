#include "Platform/Services/NetworkState.h"

#include <KVBase/Reachability.h>

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace KVBase
{
namespace
{

const QUrl url(QStringLiteral("http://www.example.invalid/path"));

/// Answers what a test chose and notes the calls.
struct StubState : NetworkState {
    bool found = true;
    std::uint32_t hostFlags = 0;
    bool diagnosable = true;
    std::int32_t status = 0;
    QStringList calls;

    bool flags(const QString &host, std::uint32_t *flags) override
    {
        calls.append(QStringLiteral("flags ") + host);
        *flags = hostFlags;
        return found;
    }
    bool canDiagnose(const QUrl &address) override
    {
        calls.append(QStringLiteral("create ") + address.toString());
        return diagnosable;
    }
    std::int32_t statusPassively(const QUrl &address) override
    {
        calls.append(QStringLiteral("status ") + address.toString());
        return status;
    }
    std::int32_t diagnoseInteractively(const QUrl &address) override
    {
        calls.append(QStringLiteral("diagnose ") + address.toString());
        return status;
    }
};

TEST(ReachabilityContractTest, FlagsDecide)
{
    StubState state;
    const ScopedService<NetworkState> guard(&state);
    const struct {
        std::uint32_t flags;
        bool reachable;
    } rows[] = {{0, false},         {1, false},          {2, true},           {3, true},
                {4, false},         {6, false},          {8, false},          {10, false},
                {16, false},        {18, false},         {14, false},         {30, false},
                {2 | 32, true},     {2 | 1 << 16, true}, {2 | 1 << 17, true}, {2u | 1u << 31, true},
                {~0u, false},       {~28u, true},        {~30u, false},       {~(28u | 2u), false},
                {2 | 1 | 8, false}, {2 | 16 | 32, false}};
    for (const auto &row : rows) {
        state.hostFlags = row.flags;
        EXPECT_EQ(Reachability::isHostReachable(url), row.reachable) << row.flags;
    }
    state.hostFlags = 2;
    state.found = false;
    EXPECT_FALSE(Reachability::isHostReachable(url));
}

TEST(ReachabilityContractTest, AddressesWithoutAHost)
{
    StubState state;
    state.hostFlags = 2;
    const ScopedService<NetworkState> guard(&state);
    EXPECT_TRUE(Reachability::isHostReachable(QUrl(QStringLiteral("file:///etc/hosts"))));
    EXPECT_TRUE(Reachability::isHostReachable(QUrl::fromLocalFile(QStringLiteral("/no/such"))));
    EXPECT_FALSE(Reachability::isHostReachable(QUrl(QStringLiteral("mailto:a@b.de"))));
    EXPECT_FALSE(Reachability::isHostReachable(QUrl(QStringLiteral("http:///x"))));
    EXPECT_FALSE(Reachability::isHostReachable(QUrl(QStringLiteral("relative/path"))));
    EXPECT_FALSE(Reachability::isHostReachable(QUrl()));
    EXPECT_EQ(state.calls, QStringList());
    EXPECT_TRUE(Reachability::isHostReachable(QUrl(QStringLiteral("file://server/x"))));
    EXPECT_EQ(state.calls, QStringList{QStringLiteral("flags server")});
    state.hostFlags = 0;
    EXPECT_FALSE(Reachability::isHostReachable(QUrl(QStringLiteral("file://server/x"))));
}

TEST(ReachabilityContractTest, TheHostAloneIsAskedOnce)
{
    StubState state;
    const ScopedService<NetworkState> guard(&state);
    Reachability::isHostReachable(QUrl(QStringLiteral("https://user:word@host.invalid:8443/a?b#c")));
    Reachability::isHostReachable(QUrl(QStringLiteral("http://[::1]:80/")));
    EXPECT_EQ(state.calls, (QStringList{QStringLiteral("flags host.invalid"), QStringLiteral("flags ::1")}));
}

TEST(ReachabilityContractTest, ShowingTheDiagnosis)
{
    StubState state;
    const ScopedService<NetworkState> guard(&state);
    for (const std::int32_t status : {0, 1, -1, -66560, -66559, -66557}) {
        state.status = status;
        state.diagnosable = true;
        EXPECT_EQ(Reachability::showNetworkDiagnostics(url), status == 0) << status;
        state.diagnosable = false;
        EXPECT_TRUE(Reachability::showNetworkDiagnostics(url)) << status;
    }
}

TEST(ReachabilityContractTest, WithoutADiagnosisNothingElseIsAsked)
{
    StubState state;
    const ScopedService<NetworkState> guard(&state);
    const QString address = url.toString();
    state.diagnosable = false;
    Reachability::isNetworkConnectionUp(url);
    Reachability::showNetworkDiagnostics(url);
    EXPECT_EQ(state.calls,
              (QStringList{QStringLiteral("create ") + address, QStringLiteral("create ") + address}));
    state.calls.clear();
    state.diagnosable = true;
    Reachability::checkNetwork(url);
    EXPECT_EQ(state.calls,
              (QStringList{QStringLiteral("create ") + address, QStringLiteral("status ") + address}));
    state.calls.clear();
    Reachability::showNetworkDiagnostics(url);
    EXPECT_EQ(state.calls,
              (QStringList{QStringLiteral("create ") + address, QStringLiteral("diagnose ") + address}));
}

TEST(ReachabilityContractTest, NilIsNeitherReachableNorUp)
{
    StubState state;
    state.hostFlags = 2;
    state.status = -66559;
    const ScopedService<NetworkState> guard(&state);
    EXPECT_FALSE(Reachability::isHostReachable(QUrl()));
    EXPECT_FALSE(Reachability::isNetworkConnectionUp(QUrl()));
    EXPECT_FALSE(Reachability::checkNetwork(QUrl()));
    state.status = 0;
    EXPECT_FALSE(Reachability::showNetworkDiagnostics(QUrl()));
}

} // namespace
} // namespace KVBase

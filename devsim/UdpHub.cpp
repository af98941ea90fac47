#include "devsim/UdpHub.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "devsim/Recorder.h"

namespace devsim {
namespace {

constexpr int kPollStepMs = 100;
constexpr size_t kMaxDatagram = 65536;

std::string AddressText(const in_addr& addr)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr, text, sizeof text);
    return text;
}

void SendTo(const Socket& s, const std::string& data, const sockaddr_in& to)
{
    ::sendto(s.Get(), data.data(), data.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool IsBroadcastDestination(const in_addr& addr)
{
    const uint32_t host = ntohl(addr.s_addr);
    return host == 0xffffffffu || (host & 0xff) == 0xff;  // limited, or directed to a /24
}

// Broadcasts are only ever sent inside lab network namespaces, where
// devices have addresses outside 127.0.0.0/8; on loopback addresses (the
// machine's own namespace) the wildcard listener would only get in the way
// of other programs that bind the same port. So a listener is opened only
// for devices on non-loopback addresses.
bool IsLoopbackAddress(const std::string& address)
{
    in_addr addr {};
    return inet_pton(AF_INET, address.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

}  // namespace

UdpHub::~UdpHub()
{
    Stop();
}

bool UdpHub::Add(const std::string& address, int port, Handler handler, std::string& error, Handler broadcastHandler)
{
    Service service;
    service.address = address;
    service.socket = BindSocket(SOCK_DGRAM, address, port, error);
    if (!service.socket.Valid())
        return false;
    service.handler = std::move(handler);
    service.broadcastHandler = std::move(broadcastHandler);
    service.port = port;
    m_services.push_back(std::move(service));
    return true;
}

void UdpHub::Start()
{
    // Broadcast listeners are bound to the broadcast addresses themselves,
    // not to 0.0.0.0: a wildcard socket overlaps every device address and
    // would need SO_REUSEADDR on the devices' sockets too, which lets a
    // second simulator bind (and answer for) an address already served.
    std::set<std::pair<std::string, int>> listeners;
    for (const Service& s : m_services) {
        if (!s.broadcastHandler || IsLoopbackAddress(s.address))
            continue;
        listeners.emplace("255.255.255.255", s.port);
        listeners.emplace(s.address.substr(0, s.address.rfind('.')) + ".255", s.port);
    }
    for (const auto& [address, port] : listeners) {
        std::string why;
        Listener listener {BindSocket(SOCK_DGRAM, address, port, why, Sharing::Shared), port};
        if (!listener.socket.Valid()) {
            // A x.y.z.255 that is no broadcast address here (the device's
            // network is not a /24) cannot be bound, and is not needed.
            if (address == "255.255.255.255" || why.find(std::strerror(EADDRNOTAVAIL)) == std::string::npos)
                LogLine("vxdevsim: no broadcast listener on " + address + ":" + std::to_string(port) + ": " + why);
            continue;
        }
        const int on = 1;
        setsockopt(listener.socket.Get(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
        m_listeners.push_back(std::move(listener));
    }
    m_thread = std::thread([this] { Loop(); });
}

void UdpHub::Stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
}

void UdpHub::Loop()
{
    std::vector<pollfd> fds;
    for (const Service& s : m_services)
        fds.push_back(pollfd {s.socket.Get(), POLLIN, 0});
    for (const Listener& l : m_listeners)
        fds.push_back(pollfd {l.socket.Get(), POLLIN, 0});
    std::string buffer(kMaxDatagram, '\0');
    while (!m_stopping) {
        if (::poll(fds.data(), fds.size(), kPollStepMs) <= 0)  // with no sockets, just a pause
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            if (i >= m_services.size()) {
                ServeBroadcast(m_listeners[i - m_services.size()]);
                continue;
            }
            const Service& s = m_services[i];
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(s.socket.Get(), buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                continue;
            const std::optional<std::string> answer =
                s.handler(std::string(buffer.data(), static_cast<size_t>(n)), AddressText(from.sin_addr));
            if (answer)
                SendTo(s.socket, *answer, from);
        }
    }
}

void UdpHub::ServeBroadcast(const Listener& listener)
{
    std::string buffer(kMaxDatagram, '\0');
    sockaddr_in from {};
    iovec iov {buffer.data(), buffer.size()};
    char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr msg {};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(listener.socket.Get(), &msg, 0);
    if (n < 0)
        return;
    bool broadcast = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            broadcast = IsBroadcastDestination(info.ipi_addr);
        }
    }
    if (!broadcast)
        return;  // unicast to an address no device has
    const std::string data(buffer.data(), static_cast<size_t>(n));
    const std::string sender = AddressText(from.sin_addr);
    for (const Service& s : m_services) {
        if (s.port != listener.port || !s.broadcastHandler || IsLoopbackAddress(s.address))
            continue;
        const std::optional<std::string> answer = s.broadcastHandler(data, sender);
        if (answer)
            SendTo(s.socket, *answer, from);
    }
}

}  // namespace devsim

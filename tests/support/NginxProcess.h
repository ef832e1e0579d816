#pragma once
// The repository's load balancer configuration (deploy/nginx.conf) run by the real nginx for a
// test: the {{...}} places filled in with the instances' loopback addresses and a free port, in
// a temporary prefix folder. The constructor returns once the balancer answers; the destructor
// stops it (and its workers) and removes the folder.
//
//   sbtest::NginxProcess balancer({a.port(), b.port()});
//   ASSERT_TRUE(balancer.ok()) << balancer.error();
//   httplib::Client client("127.0.0.1", balancer.port());
#include <sys/types.h>

#include <string>
#include <vector>

namespace sbtest {

class NginxProcess {
public:
    explicit NginxProcess(const std::vector<int>& instancePorts);
    ~NginxProcess();
    NginxProcess(const NginxProcess&) = delete;
    NginxProcess& operator=(const NginxProcess&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    int port() const { return port_; }
    std::string ErrorLog() const;
    void Stop();

private:
    bool StartOnce(const std::string& config, std::string* why);

    std::string root_;
    std::string error_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace sbtest

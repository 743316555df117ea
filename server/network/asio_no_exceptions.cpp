// asio is built without exceptions and calls this for the errors that its error_code overloads
// cannot report. The server uses those overloads only, so reaching here is a programming error.

#include <asio/detail/throw_exception.hpp>
#include <asio/execution_context.hpp>
#include <asio/execution/bad_executor.hpp>
#include <asio/ip/bad_address_cast.hpp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace asio::detail {

template <typename Exception>
void throw_exception(const Exception& error) {
  std::fprintf(stderr, "asio: %s\n", error.what());
  std::abort();
}

template void throw_exception<std::system_error>(const std::system_error&);
template void throw_exception<asio::execution::bad_executor>(const asio::execution::bad_executor&);
template void throw_exception<asio::ip::bad_address_cast>(const asio::ip::bad_address_cast&);
template void throw_exception<asio::invalid_service_owner>(const asio::invalid_service_owner&);
template void throw_exception<asio::service_already_exists>(const asio::service_already_exists&);
template void throw_exception<std::bad_alloc>(const std::bad_alloc&);
template void throw_exception<std::logic_error>(const std::logic_error&);

}  // namespace asio::detail

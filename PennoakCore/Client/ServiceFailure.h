#pragma once
// A failed call of the service as the workbench's models read it: the sentence the person reads,
// the service's error when the call failed with one, and whether the token was refused. The models
// get it from `read`, handed to the model kit as their failure reader (Platform/Async/Model.h), so
// that they never catch or cast an exception themselves.
#include "PennoakCore/Client/PennoakClient.h"

#include <exception>
#include <optional>
#include <string>

namespace Pennoak {

struct ServiceFailure {
    std::string sentence;           // the service's sentence for its error, else the description
    std::optional<APIError> error;  // none when the call failed with anything but the service's error

    // What `failure` holds; "Something went wrong." for what is no std::exception.
    static ServiceFailure read(const std::exception_ptr& failure);
    static ServiceFailure of(const std::exception& error);
    static ServiceFailure of(const APIError& error) { return {error.errorDescription(), error}; }

    bool tokenRefused() const { return is<APIError::Unauthorized>(); }
    template <class Case>
    const Case* as() const {
        return error ? error->as<Case>() : nullptr;
    }
    template <class Case>
    bool is() const {
        return as<Case>() != nullptr;
    }
    // The service's error; any other failure as a `network` one with its sentence.
    APIError asError() const { return error ? *error : APIError::network(sentence); }
};

}

#pragma once
// The service interface of a board's harness. Its calls block and are made off the main executor;
// `ServiceClient` answers it. The harness calls join it with the harness feature.
class HarnessAPI {
public:
    virtual ~HarnessAPI() = default;
};

#pragma once
// The trip planner's singleton. For now it holds the trip root, the routes
// tree of the data manager, which the manager hands it when it starts.
class TB8RouteRoot;

class TB8ControlerRouteSolving {
public:
    // 0 the instance or none; 1 the instance, created on first use; 2 forget
    // it; any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerRouteSolving* AccessInstance(int request);
    static void ReleaseInstance(); // frees the instance
    static TB8ControlerRouteSolving* Instance() { return AccessInstance(1); }

    TB8ControlerRouteSolving() = default;
    virtual ~TB8ControlerRouteSolving();
    TB8ControlerRouteSolving(const TB8ControlerRouteSolving&) = delete;
    TB8ControlerRouteSolving& operator=(const TB8ControlerRouteSolving&) = delete;

    TB8RouteRoot* GetTripRoot() const { return TripRoot; }
    // The controller forgets the root when the root goes away.
    void SetTripRoot(TB8RouteRoot* root);

private:
    TB8RouteRoot* TripRoot = nullptr;
};

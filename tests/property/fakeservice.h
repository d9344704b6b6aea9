#pragma once

#include "batch/types.h"
#include "testing/scriptedserver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <ostream>
#include <rapidcheck.h>
#include <vector>

namespace veltaro::property {

// How the service answers one booking. The unclear ones may come after it booked the row or
// before; `booked` draws which.
enum class Answer { Success, Refused2xx, Refused4xx, Json5xx, Page502, Cut, NoAnswer };
struct Reply {
    Answer answer = Answer::Success;
    bool booked = false; // for an unclear answer: whether the service booked first
};
std::ostream &operator<<(std::ostream &os, const Reply &reply);
std::ostream &operator<<(std::ostream &os, const std::vector<Reply> &replies);
// The replies to the first requests of a send or a run, mostly successes; none to three of them.
rc::Gen<std::vector<Reply>> drawnReplies();
// The same with clear answers only: successes and refusals.
rc::Gen<std::vector<Reply>> clearReplies();

// How the service answers one barcode search: with what its catalogue says, with no clear
// answer, or not until releaseLookups().
enum class LookupAnswer { Truth, Json5xx, Cut, Held };
std::ostream &operator<<(std::ostream &os, LookupAnswer answer);

// What the service did with one booking request: a stock-in adds its quantity, a stock-take
// sets the count.
struct Booking {
    batch::BatchKind kind;
    QString shop;
    QString barcode;
    double quantity = 0;
    QString amount;     // as the request wrote it
    bool clear = false; // the service said so (success); otherwise it booked and said nothing clear
};

// The service on loopback for the properties: it logs every shop in, answers bookings in the
// order of their requests from the replies queued (success once they run out), never by time,
// and keeps what it booked. Look-ups are answered from a small catalogue in the order of their
// requests, from the answers queued (the truth once they run out).
class FakeService : public QObject {
    Q_OBJECT
public:
    explicit FakeService(QObject *parent = nullptr);

    bool listen();
    QString baseUrl() const;

    // Goods the catalogue knows; every other barcode is not found.
    static QList<QString> catalogue();

    // In place of what was queued before.
    void setReplies(const std::vector<Reply> &replies);
    void queueLookup(LookupAnswer answer);
    void clearLookups() { m_lookups.clear(); }

    // Off: a booking drawn to get no answer is cut at once, as the client's time-out would end
    // it, for a client the harness cannot reach while it waits (veltaro-batch's whole run).
    void setHoldingBookings(bool hold) { m_holdBookings = hold; }

    const QList<Booking> &bookings() const { return m_bookings; }
    // Every booking request, booked or not, in the order they came.
    const QList<Booking> &requests() const { return m_requests; }
    int bookingRequests() const { return m_bookingRequests; }

    // Look-ups held back, by barcode.
    QStringList heldLookups() const;
    bool holdsBooking() const { return !m_heldBookings.isEmpty(); }
    // The barcodes of the bookings held back.
    QStringList heldBookings() const { return m_heldBookings.values(); }
    // Answers the held look-ups with what the catalogue says.
    void releaseLookups();
    // Closes the held bookings' connections, as a client's time-out ends them for the service.
    void giveUpHeldBookings();
    // Forgets what is held, for a client that was killed.
    void forgetHeld();

Q_SIGNALS:
    // A booking request arrived, the first of the service's life being 1.
    void bookingReceived(int number);

private:
    test::ServerScript respond(const test::ReceivedRequest &request);
    test::ServerScript book(const test::ReceivedRequest &request, batch::BatchKind kind,
                            const QByteArray &body);
    test::ServerScript lookUp(const test::ReceivedRequest &request, const QByteArray &body);

    test::ScriptedServer m_server;
    std::deque<Reply> m_replies;
    std::deque<LookupAnswer> m_lookups;
    QList<Booking> m_bookings;
    QList<Booking> m_requests;
    int m_bookingRequests = 0;
    QHash<int, QString> m_heldLookups;  // by connection
    QHash<int, QString> m_heldBookings; // by connection
    bool m_holdBookings = true;
};

} // namespace veltaro::property

/*
 * Serves canned answers through Qt signals, so the owning thread has to run its event loop for a
 * client to get a reply. A new connection gets its handlers, the received bytes gather in a
 * property of the socket until the headers are complete, and the parsed request is recorded before
 * it is answered. A route has to be set before its request arrives; a path without one gets a 404.
 */
#include "testHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
constexpr qsizetype kMaxRequestBytes = 64 * 1024; // a request is headers only
}

bool TestHttpServer::listen()
{
    connect(&server_, &QTcpServer::newConnection, this, &TestHttpServer::onConnection);
    // Port 0 lets the system choose a free port. url() reads that port back, so it is useful only
    // after this call has succeeded.
    return server_.listen(QHostAddress::LocalHost, 0);
}

QUrl TestHttpServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path)));
}

QList<QByteArray> TestHttpServer::requestLines() const
{
    QList<QByteArray> lines;
    for (const Request& r : requests_)
        lines.append(r.method + ' ' + r.path);
    return lines;
}

void TestHttpServer::onConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (socket->property("answered").toBool())
                return;
            // A request can arrive in several pieces, so the bytes so far are kept with the socket
            // and searched again each time.
            QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
            socket->setProperty("buffer", buffer);
            const qsizetype end = buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer.size() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            // Splitting at '\n' leaves a '\r' that trimmed() removes; value() yields an empty
            // array where a part is missing.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            Request request{requestLine.value(0), requestLine.value(1), {}};
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Lines without a colon, or with nothing before it, are skipped.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            requests_.append(request);
            // Set before answering, so that later bytes on this connection cannot cause a second
            // answer.
            socket->setProperty("answered", true);
            answer(socket, request);
        });
    }
}

void TestHttpServer::answer(QTcpSocket* socket, const Request& request)
{
    const auto found = routes_.constFind(request.path);
    const Route route = found != routes_.cend() ? *found : Route{404, "not found", {}, true, -1};
    if (route.silent)
        return;
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(route.status) + (route.status == 200 ? " OK" : " Status") + "\r\n";
    for (const auto& [name, value] : route.headers)
        response += name + ": " + value + "\r\n";
    // An announced length above the body's size makes the client see a download that ends early.
    if (route.announceLength)
        response += "Content-Length: " +
                    QByteArray::number(route.announcedLength >= 0 ? route.announcedLength : route.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    // HEAD gets the same headers as GET, including the length, but no body.
    if (request.method != "HEAD")
        response += route.stallAfter >= 0 ? route.body.left(route.stallAfter) : route.body;
    socket->write(response);
    if (route.stallAfter >= 0)
        return;
    if (route.announceLength || request.method == "HEAD") {
        socket->disconnectFromHost(); // after the pending bytes are written
    } else {
        // The close ends the body here. Closing at once can reach the client
        // before the bytes do, and Qt then sends the request again.
        QTimer::singleShot(200, socket, [socket] { socket->disconnectFromHost(); });
    }
}

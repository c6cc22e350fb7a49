#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

// A tiny HTTP/1.1 server on 127.0.0.1 for the update tests: one request per
// connection, answers from a table of routes, records what it was asked. A
// route can stall or stay silent; such connections stay open until the client
// gives up or the server is destroyed.
// It lives on the thread that creates it and stops when destroyed.
class TestHttpServer : public QObject {
    Q_OBJECT
public:
    struct Route {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool announceLength = true;
        qint64 announcedLength = -1; // -1: the body's size
        qint64 stallAfter = -1;      // >= 0: send the headers and this many body bytes, then nothing more
        bool silent = false;         // read the request and never answer
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    bool listen();
    QUrl url(const QByteArray& path) const;
    void setRoute(const QByteArray& path, Route route) { routes_.insert(path, std::move(route)); }
    const QList<Request>& requests() const { return requests_; }
    QList<QByteArray> requestLines() const; // "METHOD /path" of every request, in order

private:
    void onConnection();
    void answer(class QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    QHash<QByteArray, Route> routes_;
    QList<Request> requests_;
};

'use strict';

// Socket.IO endpoint on /socket.io/. A namespace connection that presents an
// accessToken must present a valid one; a connection without any token is
// let in and left idle (the application connects once at start-up before it
// has signed in). Signed-in sockets join a room per user, so account events
// reach every connection of that user.

const http = require('node:http');
const { Server } = require('socket.io');

const PATH = '/socket.io/';

function userRoom(userId) {
  return `user:${userId}`;
}

function createRealtime({ accounts, requestLog }) {
  // socket.io is attached to a server that never listens: the real server
  // hands it requests and upgrades itself, after applying any injected fault.
  const carrier = http.createServer();
  const io = new Server(carrier, { path: PATH, serveClient: false });

  io.use((socket, next) => {
    const auth = socket.handshake.auth || {};
    const hasToken = Object.prototype.hasOwnProperty.call(auth, 'accessToken');
    const authPresent = Object.keys(auth).length > 0;
    if (!hasToken) {
      socket.data.userId = null;
      requestLog.socket('connect', { socketId: socket.id, authPresent, hasAccessToken: false, userId: null });
      return next();
    }
    const check = accounts.checkAccessToken(auth.accessToken);
    if (check.status === 403 && check.user && accounts.admitDeactivatedOnce.delete(check.user.id)) {
      // Let in once, then told right after connecting: what a client that was away sees.
      socket.data.userId = check.user.id;
      socket.data.announceDeactivated = true;
      socket.join(userRoom(check.user.id));
      requestLog.socket('connect', { socketId: socket.id, authPresent, hasAccessToken: true, userId: check.user.id });
      return next();
    }
    if (check.error) {
      requestLog.socket('connect_refused', { socketId: socket.id, authPresent, hasAccessToken: true, reason: check.error });
      const err = new Error(check.status === 403 ? 'Account deactivated' : 'Unauthorized: invalid access token');
      err.data = { status: check.status, reason: check.error };
      return next(err);
    }
    socket.data.userId = check.user.id;
    socket.join(userRoom(check.user.id));
    requestLog.socket('connect', { socketId: socket.id, authPresent, hasAccessToken: true, userId: check.user.id });
    return next();
  });

  io.on('connection', (socket) => {
    if (socket.data.announceDeactivated) {
      setImmediate(() => socket.emit('account_status', { status: 'deactivated' }));
    }
    socket.on('disconnect', (reason) => {
      requestLog.socket('disconnect', { socketId: socket.id, userId: socket.data.userId, reason });
    });
  });

  return {
    io,
    handleRequest(req, res) {
      io.engine.handleRequest(req, res);
    },
    handleUpgrade(req, socket, head) {
      io.engine.handleUpgrade(req, socket, head);
    },
    emitToUser(userId, event, payload) {
      const room = io.sockets.adapter.rooms.get(userRoom(userId));
      io.to(userRoom(userId)).emit(event, payload);
      return room ? room.size : 0;
    },
    // "io server disconnect" on the client side; all sockets when userId is null.
    disconnect(userId = null) {
      let count = 0;
      for (const socket of io.of('/').sockets.values()) {
        if (userId === null || socket.data.userId === userId) {
          socket.disconnect(true);
          count += 1;
        }
      }
      return count;
    },
    list() {
      return [...io.of('/').sockets.values()].map((s) => ({
        id: s.id,
        userId: s.data.userId,
        authenticated: s.data.userId !== null,
        transport: s.conn.transport.name,
      }));
    },
    close() {
      io.disconnectSockets(true);
      io.engine.close();
    },
  };
}

module.exports = { createRealtime, PATH };

// The online map page of Brakon: a Leaflet map driven by the program's
// statements, reporting back through the program's bridge with short text
// messages ("GLoaded", "GMoved", "UIMoved", "GPU", "GPF").
"use strict";

var map = null;
var largemapcontrol = null;
var G_NORMAL_MAP = "street", G_SATELLITE_MAP = "satellite", G_HYBRID_MAP = "hybrid",
    G_SATELLITE_3D_MAP = "satellite";

var brakonBridge = null;
var brakonLayers = {};
var brakonCurrentLayer = null;
var searchResults = {};   // id -> marker
var userObjects = {};     // "id,index" -> {layer, vertices, kind}

function GLatLng(latitude, longitude) { return L.latLng(latitude, longitude); }

function SendMsg(text) {
    if (brakonBridge) brakonBridge.Msg = text;
}

var kMarkerColours = ["#2060e0", "#20a040", "#f08020", "#e02020"];
function MarkerIcon(colour) {
    var c = kMarkerColours[((colour - 1) % 4 + 4) % 4] || kMarkerColours[0];
    return L.divIcon({className: "", iconSize: [18, 18],
                      html: '<div class="brakon-marker" style="background:' + c + '"></div>'});
}

function TileOptions() {
    var q = new URLSearchParams(window.location.search);
    var street = q.get("street") || "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    return {street: street, satellite: q.get("satellite") || street, hybrid: q.get("hybrid") || street,
            attribution: q.has("attribution") ? q.get("attribution") : "&copy; OpenStreetMap contributors"};
}

function setMapTypeImpl(name) {
    var layer = brakonLayers[name] || brakonLayers.street;
    if (layer === brakonCurrentLayer) return;
    if (brakonCurrentLayer) map.removeLayer(brakonCurrentLayer);
    brakonCurrentLayer = layer.addTo(map);
}

function ReportMoved() {
    var b = map.getBounds(), sw = b.getSouthWest(), ne = b.getNorthEast();
    SendMsg("GMoved#((" + sw.lat + ", " + sw.lng + "), (" + ne.lat + ", " + ne.lng + "))#" + map.getZoom());
}

function Key(id, index) { return id + "," + index; }

function AddSearchResult(colour, point, caption, id) {
    RemoveSearchResult(id);
    var m = L.marker(point, {icon: MarkerIcon(colour), title: caption}).addTo(map);
    m.bindTooltip(document.createTextNode(caption));
    searchResults[id] = m;
}

function RemoveSearchResult(id) {
    if (searchResults[id]) { map.removeLayer(searchResults[id]); delete searchResults[id]; }
}

function ClearSearchResults() {
    for (var id in searchResults) map.removeLayer(searchResults[id]);
    searchResults = {};
}

function AddUserIcon(colour, point, caption, id, index, mode) {
    RemoveUserObj(id, index);
    var m = L.marker(point, {icon: MarkerIcon(colour), title: caption, draggable: mode !== 0}).addTo(map);
    m.bindTooltip(document.createTextNode(caption));
    m.on("dragend", function () {
        var p = m.getLatLng();
        SendMsg("UIMoved#" + id + "#" + index + "#(" + p.lat + ", " + p.lng + ")");
    });
    userObjects[Key(id, index)] = {layer: m, vertices: [], kind: "icon"};
}

function ClearUserIcons() {
    for (var k in userObjects)
        if (userObjects[k].kind === "icon") { map.removeLayer(userObjects[k].layer); delete userObjects[k]; }
}

// Editable shapes carry a draggable handle on each point; a moved handle
// moves the point and tells the program once that the shape changed.
function MakeEditable(entry, id, index) {
    var told = false;
    var latlngs = entry.layer.getLatLngs();
    if (entry.kind === "polygon") latlngs = latlngs[0];
    latlngs.forEach(function (ll, i) {
        var h = L.marker(ll, {draggable: true, icon: L.divIcon({className: "", iconSize: [14, 14],
                                                                 html: '<div class="brakon-vertex"></div>'})});
        h.on("drag", function () {
            latlngs[i] = h.getLatLng();
            entry.layer.setLatLngs(entry.kind === "polygon" ? [latlngs] : latlngs);
        });
        h.on("dragend", function () {
            if (!told) { told = true; SendMsg("GPU#" + id + "#" + index); }
        });
        h.addTo(map);
        entry.vertices.push(h);
    });
}

function ToLatLngs(points) {
    return points.map(function (p) { return L.latLng(p.y, p.x); });
}

function AddUserPolyline(points, lineColour, width, opacity, id, index, mode) {
    RemoveUserObj(id, index);
    var layer = L.polyline(ToLatLngs(points), {color: lineColour, weight: Math.max(1, width + 5), opacity: opacity})
                    .addTo(map);
    var entry = {layer: layer, vertices: [], kind: "polyline"};
    userObjects[Key(id, index)] = entry;
    if (mode !== 0) MakeEditable(entry, id, index);
}

function AddUserPolygon(points, fillColour, fillOpacity, lineColour, width, opacity, id, index, mode) {
    RemoveUserObj(id, index);
    var layer = L.polygon(ToLatLngs(points), {color: lineColour, weight: Math.max(1, width + 5), opacity: opacity,
                                             fillColor: fillColour, fillOpacity: fillOpacity}).addTo(map);
    var entry = {layer: layer, vertices: [], kind: "polygon"};
    userObjects[Key(id, index)] = entry;
    if (mode !== 0) MakeEditable(entry, id, index);
}

function RemoveUserObj(id, index) {
    var entry = userObjects[Key(id, index)];
    if (!entry) return;
    map.removeLayer(entry.layer);
    entry.vertices.forEach(function (v) { map.removeLayer(v); });
    delete userObjects[Key(id, index)];
}

function ExportUserPoly(id, index) {
    var entry = userObjects[Key(id, index)];
    if (!entry || entry.kind === "icon") return;
    var latlngs = entry.layer.getLatLngs();
    if (entry.kind === "polygon") latlngs = latlngs[0];
    var text = "GPF#" + id + "#" + index + "#" + latlngs.length;
    latlngs.forEach(function (ll) { text += "#" + ll.lat + "," + ll.lng; });
    SendMsg(text);
}

function StartMap() {
    var tiles = TileOptions();
    map = L.map("map", {zoomControl: false, worldCopyJump: true}).setView([-41.0, 174.0], 5);
    ["street", "satellite", "hybrid"].forEach(function (name) {
        brakonLayers[name] = L.tileLayer(tiles[name], {maxZoom: 19, attribution: tiles.attribution});
    });
    map.setCenter = function (latlng, zoom) { map.setView(latlng, zoom); };
    map.setMapType = setMapTypeImpl;
    largemapcontrol = L.control.zoom({position: "topleft"});
    setMapTypeImpl("street");
    map.on("moveend", ReportMoved);
    SendMsg("GLoaded");
    ReportMoved();
}

window.addEventListener("load", function () {
    if (typeof QWebChannel !== "undefined" && window.qt && qt.webChannelTransport) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            brakonBridge = channel.objects.brakon || null;
            StartMap();
        });
    } else {
        StartMap();
    }
});
